#include "views/browser.hpp"

#include <array>
#include <string_view>

#include "directory/message_directory.hpp"
#include "model/colour_roles.hpp"
#include "views/detail_panel.hpp"
#include "views/status_bar.hpp"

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

// The place in the directory and its bounds, for one browse.
struct Browse {
    Display& display;
    float lastRecord;
    float currentRecord = firstMessage;
};

void applyKeyTable(Browse& browse, int code) {
    for (const KeyMove& entry : keyMoves) {
        if (entry.scanCode == code) {
            browse.currentRecord = entry.move(browse.currentRecord, browse.lastRecord);
        }
    }
}

void boundTone(Browse& browse) {
    browse.display.console.tone(boundFrequency, boundTicks);
}

// Both bounds are tested after every extended key, each with its own tone. With no message at
// all (lastRecord 1) both can act, and the record then always changes: the next step finds the
// end of the file.
void keepInBounds(Browse& browse) {
    if (browse.currentRecord < firstMessage) {
        browse.currentRecord = firstMessage;
        boundTone(browse);
    }
    if (browse.currentRecord > browse.lastRecord) {
        browse.currentRecord = browse.lastRecord;
        boundTone(browse);
    }
}

// Whether the key moved to another record.
bool moveByKey(Browse& browse, const std::string& keyText) {
    const float previousRecord = browse.currentRecord;
    applyKeyTable(browse, static_cast<unsigned char>(keyText[1]));
    keepInBounds(browse);
    return browse.currentRecord != previousRecord;
}

void showRecord(Browse& browse, const MessageRecord& record) {
    TextScreen& screen = browse.display.screen;
    moveCursor(screen, panelRow, 1);
    showMessage(screen, record, browse.currentRecord);
}

// Takes keys until one changes the record (true) or ESC leaves (false).
bool awaitMove(Browse& browse) {
    for (;;) {
        const std::string keyText = waitKey(browse.display);
        if (isEscapeKey(keyText)) return false;
        if (keyText.size() == 2 && moveByKey(browse, keyText)) return true;
    }
}

}  // namespace

BrowserEnd runBrowser(Display& display, float lastRecord) {
    setColours(display.screen, ColourRole::normalText);
    MessageDirectory directory = openDirectory();
    Browse browse{display, lastRecord};
    for (;;) {
        clearWindow(display.screen);
        statusLine(display, helpText);
        if (atEnd(directory)) return BrowserEnd::endOfDirectory;
        readRecord(directory, static_cast<std::int64_t>(browse.currentRecord));
        showRecord(browse, decodeRecord(directory.buffer));
        if (!awaitMove(browse)) return BrowserEnd::left;
    }
}

}  // namespace vesk
