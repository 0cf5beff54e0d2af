// The console on a real terminal, through ncursesw.
//
// The model's 80 x 25 cells go to the top-left corner of the terminal, cell for cell, every code
// as its code page 437 glyph; on a terminal of 24 rows one blank row of the model is left out
// (screen_fit.hpp). Drawing compares the model with the one drawn last and writes only the cells
// that changed, and a frame goes out only at a flush or once a long pass has run for a while: the
// steps of one change (a window cleared, then filled) reach the terminal as one frame, and a pass
// that presents on every record sends a frame at most every frameInterval.
//
// Whatever else reaches the terminal (another program's output, a resize, a stop and continue, a
// command run meanwhile) is wiped by drawing everything again: Ctrl-L asks for it at any time, and
// the other events do it themselves.
//
// Keys are read from standard input directly and decoded by the key decoder: curses' own key
// reading would refresh the window on every poll and wait a second after a lone ESC. Flow control
// is off, so Ctrl-S and Ctrl-Q are keys like any other instead of stopping the output.
//
// On a terminal without background-colour erase, which clears only to its own default colours,
// every blank of the screen's black would go out as a space in black. Such a terminal is asked
// which colour its default background is; where it says black, PC black is drawn as that default,
// and its blanks are the terminal's own, which curses can erase instead of writing them. Where it
// says another colour or nothing, black stays a colour, but the terminal's default colours stay
// curses' own blank, in which no cell is drawn: a row the terminal scrolls in is then known to be
// of its blanks, and its cells go out once, where curses would otherwise first fill it with blanks
// on black. Both forms set up each pair when a cell first needs it, as the terminal may have fewer
// pairs than there are combinations of colours; a screen that needs more than it has turns black
// into a colour of every pair, the default one included, for the rest of the run.
//
// Curses restores the terminal at release. The signals that end the program restore it with what
// a signal handler may use: the terminal modes saved at start-up, and the escape strings that end
// the alternate screen, show the cursor and reset the colours, worked out beforehand. Those
// signals are not the console's: their one owner (system/signal_cleanup) calls the restoration in
// its place among the steps of an ending. Ctrl-Z is
// curses' own: it gives the terminal back, and redraws everything when the program continues.
#define NCURSES_WIDECHAR 1

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/cp437.hpp"
#include "system/file_handle.hpp"
#include "system/program_end.hpp"
#include "system/signal_cleanup.hpp"
#include "terminal/background_query.hpp"
#include "terminal/colour_mapping.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/open_terminal.hpp"
#include "terminal/screen_fit.hpp"

namespace vesk {

namespace {

// A reading of the monotonic clock: how long it has run, compared only with other readings.
using MonotonicTime = std::chrono::nanoseconds;

// Often enough that the progress mark of a long pass is seen moving, seldom enough that its frames
// fit a 9600-baud link and do not slow a pass of a million records.
constexpr std::chrono::milliseconds frameInterval{100};
// Bells rung faster than this within one frame would only blur into one.
constexpr unsigned bellsPerFrame = 2;
// How much of a burst of input one poll takes in before it hands back a key.
constexpr int readsPerPoll = 64;
// Ctrl-L, which every full-screen program takes as "draw everything again".
constexpr std::string_view repaintKey{"\x0c"};

// ---- What the signal handlers may touch.
//
// A signal handler cannot be handed anything, so this record is the one piece of state outside the
// console. Everything in it is set before the handlers are installed; the handlers only read it,
// apart from the flag that says the window size changed.

struct SignalState {
    termios shellModes{};
    bool haveShellModes = false;
    std::array<char, 256> restoreText{};
    std::size_t restoreLength = 0;
    volatile std::sig_atomic_t screenTaken = 0;  // curses has the terminal (not released)
    volatile std::sig_atomic_t resized = 0;
    volatile std::sig_atomic_t continued = 0;  // SIGCONT came: the program was stopped
    int wakeWrite = -1;  // written to on a resize or continue, to end a wait for a key
};

SignalState signalState;

// What an ending signal does with the terminal, with what a signal handler may use.
void restoreTerminalModes() noexcept {
    const int savedErrno = errno;
    if (signalState.screenTaken != 0) {
        writeAll(STDOUT_FILENO, {signalState.restoreText.data(), signalState.restoreLength});
    }
    if (signalState.haveShellModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &signalState.shellModes);
    errno = savedErrno;
}

void wakeWaitForKey() {
    const int savedErrno = errno;
    if (signalState.wakeWrite >= 0) {
        // A full pipe already holds a wake-up.
        writeAll(signalState.wakeWrite, "w");
    }
    errno = savedErrno;
}

extern "C" void noteResize(int) {
    signalState.resized = 1;
    wakeWaitForKey();
}

extern "C" void noteContinue(int) {
    signalState.continued = 1;
    wakeWaitForKey();
}

// ---- Colours.

static_assert(terminalColour::black == COLOR_BLACK && terminalColour::red == COLOR_RED &&
              terminalColour::green == COLOR_GREEN && terminalColour::yellow == COLOR_YELLOW &&
              terminalColour::blue == COLOR_BLUE && terminalColour::magenta == COLOR_MAGENTA &&
              terminalColour::cyan == COLOR_CYAN && terminalColour::white == COLOR_WHITE);

void buildPair(const PairSetting& setting) {
    init_pair(static_cast<short>(setting.pair), static_cast<short>(setting.colours.foreground),
              static_cast<short>(setting.colours.background));
}

// How PC black reaches the terminal: as its colour 0 in every pair, pair 0 (the blank) included;
// as its colour 0 in pairs beside a blank of the terminal's default colours; or as the terminal's
// default background.
enum class BlackBackground { colour, colourBesideDefault, terminalDefault };

struct Colours {
    ColourMode mode = ColourMode::none;
    BlackBackground black = BlackBackground::colour;
    PairBook pairs;  // those of the forms beside the default pair, set up as cells need them
};

// Only a terminal with colours that would send its blanks on black one by one is asked. Keys
// typed meanwhile stay keys.
BlackBackground chooseBlack(ColourMode mode, KeyDecoder& keys) {
    if (tigetflag("bce") > 0 || mode == ColourMode::none) return BlackBackground::colour;
    const BackgroundAnswer answer =
        askDefaultBackground(STDIN_FILENO, STDOUT_FILENO, backgroundPatience);
    feedBytes(keys, answer.rest);
    return answer.background == DefaultBackground::black ? BlackBackground::terminalDefault
                                                         : BlackBackground::colourBesideDefault;
}

void setUpBlackAsColour(ColourMode mode) {
    assume_default_colors(defaultPairColours.foreground, defaultPairColours.background);
    for (const PairSetting& setting : pairSettings(mode)) buildPair(setting);
}

Colours startColours(KeyDecoder& keys) {
    if (coloursDeclined(std::getenv("NO_COLOR")) || !has_colors() || start_color() == ERR)
        return {};
    Colours colours;
    colours.mode = colourModeFor(true, COLORS, COLOR_PAIRS);
    colours.black = chooseBlack(colours.mode, keys);
    if (colours.black == BlackBackground::colour) {
        setUpBlackAsColour(colours.mode);
    } else {
        use_default_colors();
        colours.pairs = pairBookFor(colours.mode, COLOR_PAIRS,
                                    colours.black == BlackBackground::terminalDefault);
    }
    return colours;
}

// Empty when black is the terminal's default and no pair is left for the cell's colours. A blank
// on black that runs to the end of its row is the terminal's own blank, which curses can erase; one
// between two words takes the pair of its colours, so that a row of words goes out without a
// change of colours at every blank.
std::optional<CellStyle> styleOf(Colours& colours, const Cell& cell, wchar_t glyph, bool trailing) {
    if (colours.black == BlackBackground::colour) {
        return cellStyle(cell.foreground, cell.background, colours.mode);
    }
    const bool ownBlank =
        colours.black == BlackBackground::terminalDefault && glyph == L' ' && trailing;
    const std::optional<DefaultBlackStyle> drawn =
        defaultBlackCellStyle(colours.pairs, cell.foreground, cell.background, ownBlank);
    if (!drawn) return std::nullopt;
    if (drawn->newPair) buildPair(*drawn->newPair);
    return drawn->style;
}

// ---- Glyphs.

using GlyphTable = std::array<wchar_t, 256>;

bool utf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// In a UTF-8 locale each code shows its glyph, unless the locale gives that glyph another width
// than one cell; otherwise, and in any other locale, ASCII stands in for it.
GlyphTable chooseGlyphs(bool utf8) {
    GlyphTable table{};
    for (std::size_t code = 0; code < table.size(); ++code) {
        const auto glyph = static_cast<wchar_t>(cp437Glyph(static_cast<std::uint8_t>(code)));
        const bool shown = utf8 ? ::wcwidth(glyph) == 1 : glyph < 0x80;
        table[code] =
            shown ? glyph : static_cast<wchar_t>(cp437Ascii(static_cast<std::uint8_t>(code)));
    }
    return table;
}

// ---- The terminal.

struct Terminal {
    SCREEN* screen = nullptr;
    Colours colours;
    GlyphTable glyphs{};
    TextScreen model{};          // the model as last handed to the terminal
    bool modelShown = false;     // the terminal shows `model` cell for cell
    int hiddenRow = 0;           // the model row left out of what the terminal shows
    bool noticeShown = false;    // the size notice stands in for the model
    bool repaintAll = false;     // the next frame clears the terminal and draws everything
    bool taken = false;          // curses has the terminal (false once released)
    MonotonicTime frameStart{};  // the last frame, or the key that began the step since
    unsigned bellsHeard = 0;
    KeyDecoder keys;
    std::chrono::milliseconds escapeDelay = vesk::escapeDelay;
    int wakeRead = -1;
    // What the ending signals had: the terminal library may put in handlers of its own where
    // they had none, which go again with the console.
    std::array<struct sigaction, mostEndingSignals> previousEnding{};
    struct sigaction previousResize {};
    struct sigaction previousContinue {};
};

MonotonicTime coarseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec};
}

bool tooSmall() {
    return !modelFits(COLS, LINES);
}

// The terminal is drawn afresh from nothing: first cleared, so that nothing another program left
// on it survives, whatever curses believes it shows.
void startAfresh(Terminal& terminal) {
    werase(stdscr);
    terminal.modelShown = false;
    terminal.repaintAll = true;
}

// What the window is cleared to: blanks on black, in `pair`.
void setWindowBlank(int pair) {
    wbkgdset(stdscr, static_cast<chtype>(' ') | static_cast<chtype>(COLOR_PAIR(pair)));
}

// A screen of more combinations of colours than the terminal has pairs beside its default: black
// becomes a colour again for the rest of the run, and everything is drawn afresh in that form.
// The pairs given so far are dropped first: set over one by one, they make curses lose a piece of
// its own memory that it never frees.
void takeBlackAsColour(Terminal& terminal) {
    terminal.colours.black = BlackBackground::colour;
    reset_color_pairs();
    setUpBlackAsColour(terminal.colours.mode);
    setWindowBlank(0);
    startAfresh(terminal);
}

// False when the cell's colours have no pair in the form black takes.
bool paintCell(Terminal& terminal, int row, int column, const Cell& cell, bool trailing) {
    const std::array<wchar_t, 2> text{terminal.glyphs[cell.character], L'\0'};
    const std::optional<CellStyle> style = styleOf(terminal.colours, cell, text[0], trailing);
    if (!style) return false;
    const attr_t attributes =
        (style->bold ? A_BOLD : A_NORMAL) | (style->reverse ? A_REVERSE : A_NORMAL);
    cchar_t shown{};
    setcchar(&shown, text.data(), attributes, static_cast<short>(style->pair), nullptr);
    // Unlike add_wch this neither moves the cursor nor scrolls at the bottom-right cell.
    mvwadd_wchnstr(stdscr, row - 1, column - 1, &shown, 1);
    return true;
}

bool blankOnBlack(const Terminal& terminal, const Cell& cell) {
    return terminal.glyphs[cell.character] == L' ' && cell.background == black;
}

// The first column of the blanks on black that run to the end of the row.
int trailingBlanksFrom(const Terminal& terminal, const TextScreen& screen, int row) {
    int column = screenColumns;
    while (column >= 1 && blankOnBlack(terminal, cellAt(screen, row, column))) --column;
    return column + 1;
}

bool paintCells(Terminal& terminal, const TextScreen& screen, int hidden) {
    for (int row = 1; row <= screenRows; ++row) {
        const int shownRow = terminalRow(row, hidden);
        if (shownRow == 0) continue;
        const int trailing = trailingBlanksFrom(terminal, screen, row);
        // Blanks whose place in the row changed, before or in the trailing run, are drawn again
        // in their new style even where the cell itself stayed.
        const int before =
            terminal.modelShown ? trailingBlanksFrom(terminal, terminal.model, row) : trailing;
        const int restyledFrom = std::min(trailing, before);
        const int restyledTo = std::max(trailing, before);
        for (int column = 1; column <= screenColumns; ++column) {
            const Cell& cell = cellAt(screen, row, column);
            const bool restyled = column >= restyledFrom && column < restyledTo;
            if (terminal.modelShown && !restyled && cell == cellAt(terminal.model, row, column)) {
                continue;
            }
            if (!paintCell(terminal, shownRow, column, cell, column >= trailing)) return false;
        }
    }
    return true;
}

void paintChanges(Terminal& terminal, const TextScreen& screen) {
    const int hidden = hiddenRow(screen, LINES);
    if (hidden != terminal.hiddenRow) terminal.modelShown = false;
    if (!paintCells(terminal, screen, hidden)) {
        takeBlackAsColour(terminal);
        paintCells(terminal, screen, hidden);
    }
    terminal.model = screen;
    terminal.modelShown = true;
    terminal.hiddenRow = hidden;
}

int normalTextPair(Terminal& terminal) {
    const Cell normal{'x', lightGrey, black};
    if (const std::optional<CellStyle> style = styleOf(terminal.colours, normal, L'x', false)) {
        return style->pair;
    }
    takeBlackAsColour(terminal);
    return cellStyle(lightGrey, black, terminal.colours.mode).pair;
}

// In bold normal text, whichever form black takes.
void showSizeNotice(Terminal& terminal) {
    wattrset(stdscr, A_BOLD | COLOR_PAIR(normalTextPair(terminal)));
    werase(stdscr);
    const std::vector<std::string> lines = sizeNoticeLines(COLS, LINES);
    const int count = std::min(static_cast<int>(lines.size()), LINES);
    const int top = (LINES - count) / 2;
    for (int i = 0; i < count; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        const int width = static_cast<int>(line.size());
        mvwaddnstr(stdscr, top + i, std::max(0, (COLS - width) / 2), line.c_str(), COLS);
    }
    wattrset(stdscr, A_NORMAL);
}

void soundBells(Terminal& terminal, unsigned bellCount) {
    if (bellCount < terminal.bellsHeard) terminal.bellsHeard = bellCount;
    const unsigned fresh = std::min(bellCount - terminal.bellsHeard, bellsPerFrame);
    for (unsigned i = 0; i < fresh; ++i) beep();
    terminal.bellsHeard = bellCount;
}

// The size changed: curses learns the new size, and everything is drawn again.
void acceptResize(Terminal& terminal) {
    if (signalState.resized == 0) return;
    signalState.resized = 0;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    startAfresh(terminal);
}

// The program was stopped and continued. A stop that curses did not see (SIGSTOP rather than
// Ctrl-Z) may have left the shell's modes on the terminal and its output on the screen.
void acceptContinue(Terminal& terminal) {
    if (signalState.continued == 0) return;
    signalState.continued = 0;
    reset_prog_mode();
    terminal.repaintAll = true;
}

// After a release: curses takes the terminal back at the next update, which draws all of it.
void takeBack(Terminal& terminal) {
    if (terminal.taken) return;
    terminal.taken = true;
    signalState.screenTaken = 1;
    terminal.modelShown = false;
    clearok(curscr, TRUE);
    doupdate();
    curs_set(0);
}

void paint(Terminal& terminal, const TextScreen& screen) {
    if (tooSmall()) {
        terminal.model = screen;
        terminal.modelShown = false;
        terminal.noticeShown = true;
        showSizeNotice(terminal);
        return;
    }
    if (terminal.noticeShown) {
        terminal.noticeShown = false;
        startAfresh(terminal);
    }
    paintChanges(terminal, screen);
}

void draw(Terminal& terminal, const TextScreen& screen) {
    takeBack(terminal);
    acceptResize(terminal);
    acceptContinue(terminal);
    paint(terminal, screen);
    soundBells(terminal, screen.bellCount);
    if (terminal.repaintAll) clearok(curscr, TRUE);
    terminal.repaintAll = false;
    wnoutrefresh(stdscr);
    doupdate();
    terminal.frameStart = coarseNow();
}

void repaint(Terminal& terminal) {
    terminal.repaintAll = true;
    const TextScreen model = terminal.model;
    draw(terminal, model);
}

// ---- Keys.

// What ended a wait for input.
enum class Woken { nothing, input, signal };

// Waits at most this many milliseconds (negative: without end) for standard input, or for
// `descriptor` (-1 for none) to have something to read. A resize wakes the wait early, so that the
// screen can be drawn again.
Woken awaitInputOr(const Terminal& terminal, int descriptor, int timeoutMilliseconds) {
    std::array<pollfd, 3> watched{pollfd{STDIN_FILENO, POLLIN, 0},
                                  pollfd{terminal.wakeRead, POLLIN, 0},
                                  pollfd{descriptor, POLLIN, 0}};
    if (::poll(watched.data(), watched.size(), timeoutMilliseconds) <= 0) return Woken::nothing;
    if ((watched[1].revents & POLLIN) != 0) {
        std::array<char, 64> drained{};
        while (::read(terminal.wakeRead, drained.data(), drained.size()) > 0) {
        }
    }
    if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return Woken::input;
    return (watched[2].revents & POLLIN) != 0 ? Woken::signal : Woken::nothing;
}

bool awaitInput(const Terminal& terminal, int timeoutMilliseconds) {
    return awaitInputOr(terminal, -1, timeoutMilliseconds) == Woken::input;
}

bool inputWithin(const Terminal& terminal, std::chrono::milliseconds delay) {
    const MonotonicTime deadline = coarseNow() + delay;
    for (MonotonicTime now = coarseNow(); now < deadline; now = coarseNow()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (awaitInput(terminal, static_cast<int>(left.count()))) return true;
    }
    return false;
}

// The terminal has hung up without a SIGHUP reaching us: end as the hang-up would.
[[noreturn]] void terminalLost() {
    ::raise(SIGHUP);
    throw ProgramEnd{128 + SIGHUP, ""};
}

void readWaiting(Terminal& terminal) {
    std::array<char, 256> buffer{};
    for (int reads = 0; reads < readsPerPoll && awaitInput(terminal, 0); ++reads) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got > 0) {
            feedBytes(terminal.keys,
                      std::string_view{buffer.data(), static_cast<std::size_t>(got)});
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            terminalLost();
        }
    }
}

// A sequence has begun: its rest follows at once, or the ESC was a key of its own.
void settleEscape(Terminal& terminal) {
    while (terminal.keys.keys.empty() && awaitingMore(terminal.keys)) {
        if (!inputWithin(terminal, terminal.escapeDelay)) {
            expirePending(terminal.keys);
            return;
        }
        readWaiting(terminal);
    }
}

// A resize or a continue while the program waits for a key is drawn at once.
void redrawIfDisturbed(Terminal& terminal) {
    if (!terminal.taken || (signalState.resized == 0 && signalState.continued == 0)) return;
    const TextScreen model = terminal.model;
    draw(terminal, model);
}

// The next key for the program. Ctrl-L is the console's own. While the size notice stands in for
// the screen, keys are thrown away: the operator cannot see what they would do.
std::string nextKey(Terminal& terminal) {
    for (;;) {
        settleEscape(terminal);
        std::string key = takeKey(terminal.keys);
        if (key.empty()) return key;
        if (key == repaintKey) {
            repaint(terminal);
        } else if (!terminal.noticeShown) {
            terminal.frameStart = coarseNow();
            return key;
        }
    }
}

// ---- Set-up and teardown.

// Padding such as "$<5>" is for tputs; written raw it would show.
std::string withoutPadding(std::string_view capability) {
    std::string text;
    for (std::size_t i = 0; i < capability.size(); ++i) {
        if (capability.compare(i, 2, "$<") == 0) {
            const std::size_t end = capability.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        text += capability[i];
    }
    return text;
}

std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return withoutPadding(value);
}

// Reset the attributes and colours, show the cursor, leave the alternate screen; a terminal
// without one is cleared instead, so that the shell does not start amid the program's screen.
void prepareRestoreText() {
    std::string text = capability("sgr0") + capability("op") + capability("cnorm");
    const std::string leave = capability("rmcup");
    text += leave.empty() ? capability("clear") : leave;
    const std::size_t length = std::min(text.size(), signalState.restoreText.size());
    std::copy_n(text.begin(), length, signalState.restoreText.begin());
    signalState.restoreLength = length;
}

bool openWakePipe(Terminal& terminal) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) return false;
    terminal.wakeRead = ends[0];
    signalState.wakeWrite = ends[1];
    return true;
}

void closeWakePipe(Terminal& terminal) {
    if (terminal.wakeRead >= 0) ::close(terminal.wakeRead);
    if (signalState.wakeWrite >= 0) ::close(signalState.wakeWrite);
    terminal.wakeRead = -1;
    signalState.wakeWrite = -1;
}

void saveDispositions(Terminal& terminal) {
    const std::span<const int> signals = endingSignals();
    for (std::size_t i = 0; i < signals.size(); ++i) {
        ::sigaction(signals[i], nullptr, &terminal.previousEnding[i]);
    }
    ::sigaction(SIGWINCH, nullptr, &terminal.previousResize);
    ::sigaction(SIGCONT, nullptr, &terminal.previousContinue);
}

// Installed after curses has set up its own, which they replace.
void installHandlers() {
    setTerminalRestore(restoreTerminalModes);
    struct sigaction noting {};
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = SA_RESTART;
    noting.sa_handler = noteResize;
    ::sigaction(SIGWINCH, &noting, nullptr);
    noting.sa_handler = noteContinue;
    ::sigaction(SIGCONT, &noting, nullptr);
}

void restoreDispositions(const Terminal& terminal) {
    setTerminalRestore(nullptr);
    const std::span<const int> signals = endingSignals();
    for (std::size_t i = 0; i < signals.size(); ++i) {
        ::sigaction(signals[i], &terminal.previousEnding[i], nullptr);
    }
    ::sigaction(SIGWINCH, &terminal.previousResize, nullptr);
    ::sigaction(SIGCONT, &terminal.previousContinue, nullptr);
}

// Ctrl-S and Ctrl-Q are keys like any other, never the terminal's flow control, which would stop
// the output until Ctrl-Q. Saved as curses' own program modes, so that it keeps them whenever it
// takes the terminal back; the shell's modes, saved before, bring flow control back at the end.
void flowControlOff() {
    termios modes{};
    if (::tcgetattr(STDIN_FILENO, &modes) != 0) return;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
}

// Single keys unechoed, Ctrl-C still a signal, no cursor, no waiting for curses' own input
// checks, no scrolling of the terminal by curses.
void setModes() {
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    typeahead(-1);
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    curs_set(0);
    flowControlOff();
}

// Why this terminal type cannot show the screen, or null when it can.
const char* drawingProblem() {
    if (tigetflag("hc") > 0) return "a hardcopy terminal";
    if (tigetflag("gn") > 0) return "a generic type";
    if (capability("cup").empty()) return "no cursor addressing";
    return nullptr;
}

const char* terminalType() {
    const char* type = std::getenv("TERM");
    return type != nullptr ? type : "";
}

// A terminal type that curses does not know, or one it cannot draw on, is refused before
// anything is drawn.
bool usableType(Terminal& terminal) {
    if (terminal.screen == nullptr && terminalType()[0] == '\0') {
        std::fputs("vesk: TERM is not set, so the terminal's type is not known\n", stderr);
        return false;
    }
    if (terminal.screen == nullptr) {
        std::fprintf(stderr, "vesk: cannot use the terminal type '%s' (see TERM)\n",
                     terminalType());
        return false;
    }
    set_term(terminal.screen);
    const char* problem = drawingProblem();
    if (problem == nullptr) return true;
    endwin();
    delscreen(terminal.screen);
    terminal.screen = nullptr;
    std::fprintf(stderr, "vesk: cannot draw on the terminal type '%s': %s (see TERM)\n",
                 terminalType(), problem);
    return false;
}

bool startTerminal(Terminal& terminal) {
    signalState.haveShellModes = ::tcgetattr(STDIN_FILENO, &signalState.shellModes) == 0;
    saveDispositions(terminal);
    terminal.screen = newterm(nullptr, stdout, stdin);
    if (!usableType(terminal)) return false;
    setModes();
    terminal.escapeDelay = escapeDelayFrom(std::getenv("ESCDELAY"));
    terminal.glyphs = chooseGlyphs(utf8Locale());
    terminal.keys.utf8 = utf8Locale();
    prepareRestoreText();
    if (!openWakePipe(terminal)) {
        endwin();
        delscreen(terminal.screen);
        std::fputs("vesk: cannot set up the terminal\n", stderr);
        return false;
    }
    installHandlers();
    terminal.colours = startColours(terminal.keys);
    // Beside the default pair, in which no cell is drawn, the size notice and whatever of a larger
    // terminal lies beyond the screen are cleared to normal text's pair, black as in other forms.
    if (terminal.colours.black == BlackBackground::colourBesideDefault) {
        setWindowBlank(normalTextPair(terminal));
    }
    werase(stdscr);
    terminal.taken = true;
    signalState.screenTaken = 1;
    terminal.frameStart = coarseNow();
    return true;
}

void releaseTerminal(Terminal& terminal) {
    if (!terminal.taken) return;
    terminal.taken = false;
    signalState.screenTaken = 0;
    endwin();
}

void stopTerminal(Terminal& terminal) {
    releaseTerminal(terminal);
    restoreDispositions(terminal);
    closeWakePipe(terminal);
    delscreen(terminal.screen);
    terminal.screen = nullptr;
}

class CursesConsole final : public Console {
  public:
    explicit CursesConsole(Terminal terminal) : terminal_(std::move(terminal)) {}
    ~CursesConsole() override { stopTerminal(terminal_); }
    CursesConsole(const CursesConsole&) = delete;
    CursesConsole& operator=(const CursesConsole&) = delete;

    // Within a step, from a key to the next flush, nothing is drawn unless the step runs long.
    // The clock is read on every call, never a frame every so many calls: a mark that flips once
    // per call would then always be drawn in the same phase.
    void present(const TextScreen& screen) override {
        if (coarseNow() - terminal_.frameStart >= frameInterval) draw(terminal_, screen);
    }

    // Drawing compares cell for cell, so a flush with nothing new costs no output.
    void flush(const TextScreen& screen) override { draw(terminal_, screen); }

    std::string pollKey() override {
        redrawIfDisturbed(terminal_);
        readWaiting(terminal_);
        return nextKey(terminal_);
    }

    std::string waitKey() override {
        for (;;) {
            std::string key = pollKey();
            if (!key.empty()) return key;
            awaitInput(terminal_, -1);
        }
    }

    std::string waitKeyWithin(std::chrono::milliseconds& timeLeft) override {
        const MonotonicTime deadline = coarseNow() + timeLeft;
        for (;;) {
            std::string key = pollKey();
            const MonotonicTime now = coarseNow();
            timeLeft = std::max(std::chrono::milliseconds::zero(),
                                std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
            if (!key.empty() || now >= deadline) return key;
            awaitInput(terminal_, static_cast<int>(timeLeft.count()));
        }
    }

    std::string waitKeyOrSignal(int descriptor, std::chrono::milliseconds limit) override {
        const bool endless = limit < std::chrono::milliseconds::zero();
        const MonotonicTime deadline =
            coarseNow() + (endless ? std::chrono::milliseconds{0} : limit);
        for (;;) {
            std::string key = pollKey();
            if (!key.empty()) return key;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - coarseNow());
            if (!endless && left <= std::chrono::milliseconds::zero()) return key;
            const int timeout = endless ? -1 : static_cast<int>(left.count());
            if (awaitInputOr(terminal_, descriptor, timeout) == Woken::signal) return key;
        }
    }

    int shownRows() const override { return LINES; }

    void tone(int, float) override { beep(); }

    void pause(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }

    void redrawAll() override { terminal_.repaintAll = true; }

    void release() override { releaseTerminal(terminal_); }

  private:
    Terminal terminal_;
};

}  // namespace

std::unique_ptr<Console> openTerminal() {
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
        std::fputs("vesk: standard input and output must be a terminal\n", stderr);
        return nullptr;
    }
    std::setlocale(LC_ALL, "");
    Terminal terminal;
    if (!startTerminal(terminal)) return nullptr;
    return std::make_unique<CursesConsole>(std::move(terminal));
}

std::string terminalLibraryVersion() {
    return curses_version();
}

}  // namespace vesk
