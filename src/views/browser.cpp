#include "views/browser.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/message_search.hpp"
#include "directory/message_directory.hpp"
#include "model/colour_roles.hpp"
#include "model/cp437.hpp"
#include "views/detail_panel.hpp"
#include "views/find_prompts.hpp"
#include "views/key_help.hpp"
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
    MessageDirectory& directory;
    BrowserMemory& memory;
    float lastRecord;
    float currentRecord = firstMessage;
    std::string notice{};      // to show on the status bar once the next record is drawn
    bool noticeShown = false;  // a notice stands on the status bar until the next key
};

// What a key leads to.
enum class KeyOutcome {
    stay,    // nothing more is drawn
    redraw,  // the record on show, changed or not, is read and drawn afresh
    leave,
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

// The answer to a prompt that found nothing: the panel stays, the notice until the next key.
KeyOutcome answerNothing(Browse& browse, const std::string& notice) {
    boundTone(browse);
    showPrompt(browse.display, notice);
    browse.noticeShown = true;
    return KeyOutcome::stay;
}

KeyOutcome showFound(Browse& browse, std::int64_t record, std::string notice) {
    browse.currentRecord = static_cast<float>(record);
    browse.notice = std::move(notice);
    return KeyOutcome::redraw;
}

// A prompt closed without an answer leaves the browser as it was.
KeyOutcome closePrompt(Browse& browse) {
    statusLine(browse.display, helpText);
    return KeyOutcome::stay;
}

std::int64_t lastRecordOf(const Browse& browse) {
    return static_cast<std::int64_t>(browse.lastRecord);
}

KeyOutcome goToNumber(Browse& browse, char firstDigit) {
    const std::optional<std::string> typed =
        readPrompt(browse.display, numberPrompt, std::string(1, firstDigit), numberRule);
    if (!typed || typed->empty()) return closePrompt(browse);
    const std::int64_t number = std::stoll(*typed);
    const std::int64_t found = firstMatchingMessage(
        browse.directory, lastRecordOf(browse),
        [number](RecordBytes bytes) { return hasMessageNumber(bytes, number); });
    if (found == 0) return answerNothing(browse, std::string{noNumberNotice} + *typed);
    return showFound(browse, found, "");
}

KeyOutcome findText(Browse& browse, SearchDirection direction) {
    const std::string& text = browse.memory.lastSearch;
    if (text.empty()) return answerNothing(browse, std::string{nothingToFindNotice});
    const SearchText wanted = searchText(text);
    const SearchResult result =
        searchForText(browse.directory, static_cast<std::int64_t>(browse.currentRecord),
                      lastRecordOf(browse), direction, wanted);
    if (result.record == 0) return answerNothing(browse, std::string{notFoundNotice} + text);
    const bool forward = direction == SearchDirection::forward;
    if (!result.wrapped) return showFound(browse, result.record, "");
    return showFound(browse, result.record,
                     std::string{forward ? wrappedForwardNotice : wrappedBackwardNotice});
}

// Enter on an empty prompt looks for the last text again.
KeyOutcome askForText(Browse& browse) {
    const std::optional<std::string> typed = readPrompt(browse.display, findPrompt, "", textRule);
    if (!typed) return closePrompt(browse);
    if (!typed->empty()) browse.memory.lastSearch = *typed;
    if (browse.memory.lastSearch.empty()) return closePrompt(browse);
    return findText(browse, SearchDirection::forward);
}

// The keys of one character: the prompts, the searches again and the keys' panel.
KeyOutcome ordinaryKey(Browse& browse, char code) {
    if (isDigit(code)) return goToNumber(browse, code);
    switch (code) {
        case '/':
            return askForText(browse);
        case 'n':
            return findText(browse, SearchDirection::forward);
        case 'N':
            return findText(browse, SearchDirection::backward);
        case '?':
            showKeyHelp(browse.display);
            return KeyOutcome::redraw;
        default:
            return KeyOutcome::stay;
    }
}

KeyOutcome takeKey(Browse& browse, const std::string& keyText) {
    if (isEscapeKey(keyText)) return KeyOutcome::leave;
    if (keyText.size() == 2)
        return moveByKey(browse, keyText) ? KeyOutcome::redraw : KeyOutcome::stay;
    if (keyText.size() == 1) return ordinaryKey(browse, keyText[0]);
    return KeyOutcome::stay;
}

// Takes keys until one asks for a record to be drawn (true) or ESC leaves (false). The key after
// a notice gives the status bar back to the help line, and then does what it does.
bool awaitMove(Browse& browse) {
    for (;;) {
        const std::string keyText = waitKey(browse.display);
        if (browse.noticeShown) {
            statusLine(browse.display, helpText);
            browse.noticeShown = false;
        }
        const KeyOutcome outcome = takeKey(browse, keyText);
        if (outcome != KeyOutcome::stay) return outcome == KeyOutcome::redraw;
    }
}

void showNoticeAfterRecord(Browse& browse) {
    if (browse.notice.empty()) return;
    showPrompt(browse.display, browse.notice);
    browse.notice.clear();
    browse.noticeShown = true;
}

}  // namespace

BrowserEnd runBrowser(Display& display, float lastRecord, BrowserMemory& memory) {
    setColours(display.screen, ColourRole::normalText);
    MessageDirectory directory = openDirectory();
    Browse browse{display, directory, memory, lastRecord};
    for (;;) {
        clearWindow(display.screen);
        statusLine(display, helpText);
        if (atEnd(directory)) return BrowserEnd::endOfDirectory;
        readRecord(directory, static_cast<std::int64_t>(browse.currentRecord));
        showRecord(browse, decodeRecord(directory.buffer));
        showNoticeAfterRecord(browse);
        if (!awaitMove(browse)) return BrowserEnd::left;
    }
}

}  // namespace vesk
