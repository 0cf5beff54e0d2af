/*
 * Paints the main screen and turns key strokes into commands. Drawing goes from the top down: two
 * header rows, each filled with the bar's colours before its text, then the menu on the status
 * line. Reading keys draws nothing: it waits for a key that maps to a MainCommand and leaves
 * acting on it to the caller.
 */
#include "views/main_screen.hpp"

#include <array>
#include <string>

#include "model/colour_roles.hpp"
#include "views/status_bar.hpp"

namespace vesk {

namespace {

constexpr std::string_view versionText = "VESK.EXE Ver 1.0                                  ";
constexpr std::string_view titleText =
    "  MORAV Server KVX Ver 5.14b - DYRMES.SYS Analyse  -  Total Msg N# ";
constexpr std::string_view mainMenu =
    "[F1] Analyse      [F2] TO Field     [F3] Scanning    [ESC] End";
constexpr char fullBlock = '\xDB';

// Row 1 is these two texts end to end, so an address of another length needs the padding in
// versionText changed to match.
static_assert(versionText.size() + authorAddress.size() == screenColumns);
static_assert(titleText.size() == 67);

// The coloured blocks on either side of the title.
constexpr std::array<ColourRole, 3> leftBlocks{ColourRole::leftBlockOuter, ColourRole::blockMiddle,
                                               ColourRole::blockInner};
constexpr std::array<ColourRole, 3> rightBlocks{ColourRole::rightBlockOuter,
                                                ColourRole::blockMiddle, ColourRole::blockInner};

// The function keys of the main screen, each the second code of its key text; F4 and F5 are not on
// the menu, nor is `?`, the panel of these keys.
struct CommandKey {
    int scanCode;
    MainCommand command;
};
// Keep the size equal to the entries: a surplus element would be filled in as code 0 with
// MainCommand::statistics, the enumerator of value zero.
constexpr std::array<CommandKey, 5> commandKeys{{
    {scanCode::f1, MainCommand::statistics},
    {scanCode::f2, MainCommand::survey},
    {scanCode::f3, MainCommand::browse},
    {scanCode::f4, MainCommand::list},
    {scanCode::f5, MainCommand::traffic},
}};
constexpr std::string_view keysPanelKey = "?";

void drawBlock(TextScreen& screen, ColourRole role, Ending ending) {
    setColours(screen, role);
    putText(screen, std::string_view{&fullBlock, 1}, ending);
}

void drawHeaderRow(TextScreen& screen, int row) {
    moveCursor(screen, row, 1);
    // The spaces take the colours in force, so the caller sets those first.
    putText(screen, std::string(screenColumns, ' '), Ending::newLine);
    moveCursor(screen, row, 1);
}

void drawTitle(TextScreen& screen, float lastRecord) {
    for (ColourRole role : leftBlocks) drawBlock(screen, role, Ending::stay);
    setColours(screen, ColourRole::title);
    putText(screen, titleText, Ending::stay);
    // Messages start at record 2, so a last record of 501 shows as 500.
    putNumber(screen, lastRecord - 1, Ending::stay);
    putText(screen, "  ", Ending::stay);
    for (std::size_t i = 0; i < rightBlocks.size(); ++i) {
        drawBlock(screen, rightBlocks[i],
                  i + 1 < rightBlocks.size() ? Ending::stay : Ending::newLine);
    }
}

const CommandKey* commandKey(const std::string& keyText) {
    if (keyText.size() != 2) return nullptr;
    // Plain char may be signed: without the cast, byte 0x85 could become -123 instead of 133.
    const int code = static_cast<unsigned char>(keyText[1]);
    for (const CommandKey& key : commandKeys) {
        if (key.scanCode == code) return &key;
    }
    return nullptr;
}

}  // namespace

void drawMainScreen(Display& display, float lastRecord) {
    TextScreen& screen = display.screen;
    // showResults leaves a text window starting at row 3, so the window is reset before clearing
    // to take in the header rows.
    resetTextWindow(screen);
    clearWindow(screen);
    setColours(screen, ColourRole::headerBar);
    drawHeaderRow(screen, 1);
    putText(screen, versionText, Ending::stay);
    putText(screen, authorAddress, Ending::newLine);
    drawHeaderRow(screen, 2);
    drawTitle(screen, lastRecord);
    setColours(screen, ColourRole::normalText);
    statusLine(display, mainMenu);
}

MainCommand readMainCommand(Display& display) {
    for (;;) {
        const std::string keyText = waitKey(display);
        if (isEscapeKey(keyText)) return MainCommand::end;
        if (keyText == keysPanelKey) return MainCommand::keys;
        if (const CommandKey* key = commandKey(keyText)) return key->command;
    }
}

}  // namespace vesk
