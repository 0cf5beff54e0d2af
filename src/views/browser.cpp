#include "views/browser.hpp"

#include <array>
#include <string_view>

#include "shell/program.hpp"
#include "shell/status_bar.hpp"
#include "views/detail_panel.hpp"

namespace vesk {

namespace {

// The arrows are the code page 437 glyphs 26 (right), 27 (left), 25 (down) and 24 (up).
constexpr std::string_view helpText =
    "[\x1A] Msg+1  [\x1B] Msg-1  [\x19] Msg+10  [\x18] Msg-10  [HOME] First  [END] Last [ESC] End";
static_assert(helpText.size() == screenColumns);

constexpr float firstMessage = 2;
constexpr int panelRow = 4;
constexpr int boundFrequency = 4000;
constexpr float boundTicks = 3;

using Move = float (*)(float current, float last);

struct KeyMove {
    int scanCode;
    Move move;
};

constexpr std::array<KeyMove, 6> keyMoves{{
    {scanCode::right, [](float current, float) { return current + 1; }},
    {scanCode::left, [](float current, float) { return current - 1; }},
    {scanCode::down, [](float current, float) { return current + 10; }},
    {scanCode::up, [](float current, float) { return current - 10; }},
    {scanCode::home, [](float, float) { return firstMessage; }},
    {scanCode::end, [](float, float last) { return last; }},
}};

void applyKeyTable(Program& program, int code) {
    for (const KeyMove& entry : keyMoves) {
        if (entry.scanCode == code) {
            program.currentRecord = entry.move(program.currentRecord, program.lastRecord);
        }
    }
}

void boundTone(Program& program) {
    program.display.console.tone(boundFrequency, boundTicks);
}

// Both bounds are tested after every extended key, each with its own tone. With no message at
// all (lastRecord 1) both can act, and the record then always changes: the next pass finds the
// end of the file.
void keepInBounds(Program& program) {
    if (program.currentRecord < firstMessage) {
        program.currentRecord = firstMessage;
        boundTone(program);
    }
    if (program.currentRecord > program.lastRecord) {
        program.currentRecord = program.lastRecord;
        boundTone(program);
    }
}

// Whether the key moved to another record.
bool moveByKey(Program& program, const std::string& keyText) {
    const float previousRecord = program.currentRecord;
    applyKeyTable(program, static_cast<unsigned char>(keyText[1]));
    keepInBounds(program);
    return program.currentRecord != previousRecord;
}

}  // namespace

std::string browserHelp() {
    return std::string{helpText};
}

void browserPreStep(Program& program) {
    clearWindow(program.display.screen);
    statusLine(program.display, helpText);
}

bool browserPostStep(Program& program, MessageDirectory& directory, const MessageRecord& record) {
    TextScreen& screen = program.display.screen;
    moveCursor(screen, panelRow, 1);
    showMessage(screen, record, program.currentRecord);
    for (;;) {
        const std::string keyText = waitKey(program.display);
        if (isEscapeKey(keyText)) {
            closeDirectory(directory);
            return false;
        }
        if (keyText.size() == 2 && moveByKey(program, keyText)) return true;
    }
}

}  // namespace vesk
