// How the sixteen colours of the screen model reach a terminal, in curses' terms but without
// curses: the terminal layer asks these routines which colour pairs to set up and which pair and
// attributes each cell is drawn with.
#pragma once

#include <optional>
#include <vector>

namespace vesk {

// How the sixteen foregrounds reach the terminal.
enum class ColourMode {
    none,        // attributes only: bold for the bright colours, reverse for a background
    boldBright,  // eight colours: a bright foreground is bold on its base colour
    sixteen,     // the bright colours 8 to 15 directly
};

// The terminal's own colour numbers (curses' COLOR_BLACK to COLOR_WHITE, the ANSI order); the
// bright ones are these plus 8.
namespace terminalColour {
inline constexpr int black = 0;
inline constexpr int red = 1;
inline constexpr int green = 2;
inline constexpr int yellow = 3;
inline constexpr int blue = 4;
inline constexpr int magenta = 5;
inline constexpr int cyan = 6;
inline constexpr int white = 7;
}  // namespace terminalColour

struct TerminalColours {
    int foreground;
    int background;
    bool operator==(const TerminalColours&) const = default;
};

// What pair 0 shows: the terminal's default colours, set to normal text.
inline constexpr TerminalColours defaultPairColours{terminalColour::white, terminalColour::black};

struct PairSetting {
    int pair;
    TerminalColours colours;
};

struct CellStyle {
    int pair;
    bool bold;
    bool reverse;
    bool operator==(const CellStyle&) const = default;
};

// Whether the user declines colours: NO_COLOR (its value here, null when unset) holds a text.
// The screen is then drawn as on a terminal without colours.
bool coloursDeclined(const char* noColour);
// From what the terminal says it can do: whether it has colours, COLORS and COLOR_PAIRS.
ColourMode colourModeFor(bool hasColours, int colours, int colourPairs);
// The terminal colour of a palette colour (0 to 15).
int terminalColourOf(int paletteColour);
// The pairs to set up, pair 0 (the defaults) left out.
std::vector<PairSetting> pairSettings(ColourMode mode);
// How a cell of these palette colours is drawn.
CellStyle cellStyle(int foreground, int background, ColourMode mode);

// The other form, for a terminal that has said its default background is black: PC black is that
// default, and pair 0 the terminal's default colours, so that a blank on black is a blank of the
// terminal's own, which it can erase rather than be sent. A terminal without background-colour
// erase clears only to its default colours, never to a colour of a pair.
//
// A terminal without that erase which has not said so keeps black a colour, but in pairs of the
// same book, pair 0 left as its default colours and no cell drawn in it: curses then knows that a
// row the terminal scrolls in is of the terminal's own blanks, and writes that row's cells once
// instead of first filling it with blanks on black.
inline constexpr int terminalDefaultColour = -1;

// The pairs of that form, given out one by one as cells first need them. Eight colours on eight
// backgrounds are 64 combinations beside pair 0, one more than a terminal of 64 pairs
// (TERM=screen) can set up, while the screens use about ten of them. A pair once given keeps its
// colours: setting it again would make curses redraw every cell that shows it.
struct PairBook {
    ColourMode mode = ColourMode::none;
    int settable = 0;             // the pairs that can be set up, pair 0 left out
    int given = 0;                // pairs 1 to `given` are taken
    bool blackIsDefault = true;   // PC black is the terminal's default, not its colour 0
    std::vector<int> pairOfSlot;  // each combination's pair, 0 while it has none
};

PairBook pairBookFor(ColourMode mode, int colourPairs, bool blackIsDefault = true);

// How a cell of that form is drawn, and the pair given for it, which must be set up before it is
// drawn with.
struct DefaultBlackStyle {
    CellStyle style;
    std::optional<PairSetting> newPair;
};

// A blank shows only its background, so where black is the default a blank on black is the
// terminal's own blank. Empty when the cell's colours have no pair yet and every pair is taken:
// the form cannot draw it.
std::optional<DefaultBlackStyle> defaultBlackCellStyle(PairBook& book, int foreground,
                                                       int background, bool blank);

}  // namespace vesk
