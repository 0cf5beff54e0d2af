#include "views/message_list.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/filter_words.hpp"
#include "analysis/message_columns.hpp"
#include "analysis/message_order.hpp"
#include "analysis/message_search.hpp"
#include "directory/message_directory.hpp"
#include "model/colour_roles.hpp"
#include "model/cp437.hpp"
#include "model/number_text.hpp"
#include "system/file_watch.hpp"
#include "terminal/screen_fit.hpp"
#include "views/detail_panel.hpp"
#include "views/find_prompts.hpp"
#include "views/status_bar.hpp"

namespace vesk {

namespace {

constexpr int headsRow = 3;
constexpr int firstRow = 4;
// Rows 4 to 23, a blank row above the status bar; one less where the terminal shows 24 rows.
constexpr int fullPage = 20;
constexpr int boundFrequency = 4000;
constexpr float boundTicks = 3;
constexpr std::chrono::milliseconds lookInterval{1000};
constexpr char newMark = '*';
// The arrows of code page 437, up (24) and down (25); the triangles are cursor moves to putText.
constexpr char ascending = '\x18';
constexpr char descending = '\x19';
constexpr std::string_view narrowPrompt = "Narrow: ";
constexpr PromptRule narrowRule{screenColumns - narrowPrompt.size(), isTypedGlyph};

// The keys in short, the most needed first; those that leave no room for where the list stands
// are left out from the end.
constexpr std::array<std::string_view, 6> keyHints{"[ESC] Back",   "[Enter] Read", "[s S] Order",
                                                   "[f F] Narrow", "[/ n N] Find", "[0-9] Msg#"};

// The arrows are the code page 437 glyphs 26 (right) and 27 (left).
constexpr std::string_view detailHelp =
    "[\x1A] Next  [\x1B] Previous  [HOME] First  [END] Last  [ESC] Back to the list";

struct MessageList {
    Display& display;
    BrowserMemory& memory;
    FileWatch watch;  // before the first look, so that nothing changes unseen after it
    MessageDirectory directory;
    ListOrder order{};
    MessageFilter filter{};
    std::string filterText{};  // the narrowing's words as typed, in codes
    std::vector<ListPlace> places{};
    std::size_t current = 0;
    std::size_t top = 0;
    std::int64_t knownRecords = 0;           // the whole records of the file at the last look
    std::vector<std::int32_t> newNumbers{};  // of the messages come since the list opened, sorted
    IsoDateTimes dates{};
    std::string notice{};  // shown on the status bar instead of the keys until the next key
};

enum class Outcome { shown, leave };

int pageRows(const MessageList& list) {
    return list.display.console.shownRows() > fewestRows ? fullPage : fullPage - 1;
}

std::size_t lastTop(const MessageList& list) {
    const auto rows = static_cast<std::size_t>(pageRows(list));
    return list.places.size() > rows ? list.places.size() - rows : 0;
}

void keepCurrentShown(MessageList& list) {
    const auto rows = static_cast<std::size_t>(pageRows(list));
    if (list.places.empty()) list.current = 0;
    list.current = std::min(list.current, list.places.empty() ? 0 : list.places.size() - 1);
    if (list.current < list.top) list.top = list.current;
    if (list.current >= list.top + rows) list.top = list.current + 1 - rows;
    list.top = std::min(list.top, lastTop(list));
}

void boundTone(MessageList& list) {
    list.display.console.tone(boundFrequency, boundTicks);
}

// ---- Drawing.

void putCells(TextScreen& screen, int row, std::string_view codes, ColourRole role) {
    const RoleColours& colours = roleColours(role);
    for (int column = 1; column <= screenColumns; ++column) {
        Cell& cell = cellAt(screen, row, column);
        const auto at = static_cast<std::size_t>(column - 1);
        cell.character = static_cast<std::uint8_t>(at < codes.size() ? codes[at] : ' ');
        cell.foreground = colours.foreground;
        cell.background = colours.background;
    }
}

bool isNew(const MessageList& list, std::int32_t number) {
    return std::binary_search(list.newNumbers.begin(), list.newNumbers.end(), number);
}

void drawMessage(MessageList& list, int row, std::size_t index) {
    TextScreen& screen = list.display.screen;
    if (!readRecord(list.directory, std::int64_t{list.places[index]} + 1)) {
        putCells(screen, row, "", ColourRole::listRow);
        return;
    }
    std::string codes = messageRow(list.directory.buffer, list.dates);
    const bool fresh = isNew(list, int32At(list.directory.buffer, recordPlace::number));
    if (fresh) codes[markCell] = newMark;
    const ColourRole role = index == list.current ? ColourRole::listCurrent
                            : fresh               ? ColourRole::listNew
                                                  : ColourRole::listRow;
    putCells(screen, row, codes, role);
}

void drawRows(MessageList& list) {
    const int rows = pageRows(list);
    for (int i = 0; i < fullPage; ++i) {
        const std::size_t index = list.top + static_cast<std::size_t>(i);
        if (i < rows && index < list.places.size()) {
            drawMessage(list, firstRow + i, index);
        } else {
            putCells(list.display.screen, firstRow + i, "", ColourRole::listRow);
        }
    }
}

// "1,234-1,253 of 20,000 by date", the arrow telling which way, and the narrowing's words.
std::string standing(const MessageList& list) {
    const std::size_t count = list.places.size();
    const std::size_t last = std::min(list.top + static_cast<std::size_t>(pageRows(list)), count);
    std::string text = count == 0 ? "no messages"
                                  : groupedDigits(list.top + 1) + "-" + groupedDigits(last) +
                                        " of " + groupedDigits(count);
    text += " by " + std::string{orderName(list.order.key).shown};
    text += list.order.reversed ? descending : ascending;
    if (!list.filterText.empty()) text += " \xB3 " + list.filterText;
    return text;
}

std::string statusText(const MessageList& list) {
    const std::string where = standing(list);
    std::string keys;
    for (const std::string_view hint : keyHints) {
        std::string longer = keys.empty() ? std::string{hint} : keys + "  " + std::string{hint};
        if (longer.size() + 2 + where.size() > screenColumns) break;
        keys = std::move(longer);
    }
    const std::size_t used = keys.size() + where.size();
    const std::size_t gap = used < screenColumns ? screenColumns - used : 1;
    return (keys + std::string(gap, ' ') + where).substr(0, screenColumns);
}

void draw(MessageList& list) {
    keepCurrentShown(list);
    putCells(list.display.screen, headsRow, columnHeads(), ColourRole::listHeads);
    drawRows(list);
    if (list.notice.empty()) {
        statusLine(list.display, statusText(list));
    } else {
        showPrompt(list.display, list.notice);
        list.notice.clear();
    }
}

// ---- Reading the directory.

// The current message by its place and number, to find it again in another order or after a
// change.
struct Landmark {
    std::optional<ListPlace> place;
    std::int32_t number = 0;
};

Landmark currentLandmark(MessageList& list) {
    if (list.places.empty()) return {};
    const ListPlace place = list.places[list.current];
    if (!readRecord(list.directory, std::int64_t{place} + 1)) return {};
    return {place, int32At(list.directory.buffer, recordPlace::number)};
}

std::optional<std::size_t> indexOfPlace(const MessageList& list, ListPlace place) {
    const auto found = std::find(list.places.begin(), list.places.end(), place);
    if (found == list.places.end()) return std::nullopt;
    return static_cast<std::size_t>(found - list.places.begin());
}

// The first in the list's order, from `start` on towards its end, whose place is marked.
std::optional<std::size_t> firstMarked(const MessageList& list, const std::vector<bool>& marks,
                                       std::size_t start, std::size_t end) {
    for (std::size_t i = start; i < end; ++i) {
        const ListPlace place = list.places[i];
        if (place < marks.size() && marks[place]) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> lastMarked(const MessageList& list, const std::vector<bool>& marks,
                                      std::size_t start, std::size_t end) {
    for (std::size_t i = end; i-- > start;) {
        const ListPlace place = list.places[i];
        if (place < marks.size() && marks[place]) return i;
    }
    return std::nullopt;
}

// The message stays current, and on the same row of the page, where it still is, also where a
// narrowing has left it out (then the same row of the list is); a message that moved, as a pack
// moves them, is looked for by the number it had.
void findLandmark(MessageList& list, const Landmark& landmark, std::size_t rowOnPage) {
    if (!landmark.place) return;
    std::optional<std::size_t> index;
    if (readRecord(list.directory, std::int64_t{*landmark.place} + 1) &&
        int32At(list.directory.buffer, recordPlace::number) == landmark.number) {
        index = indexOfPlace(list, *landmark.place);
    } else {
        const std::int32_t number = landmark.number;
        const std::vector<bool> marks = markedPlaces(list.directory, [number](RecordBytes bytes) {
            return hasMessageNumber(bytes, number);
        });
        index = firstMarked(list, marks, 0, list.places.size());
    }
    if (index) list.current = *index;
    list.top = list.current >= rowOnPage ? list.current - rowOnPage : 0;
}

// The current message stays current through a new order or narrowing, except at the head of the
// list: there the list stays at its head, which is what a new order is taken to see.
void takeOrder(MessageList& list) {
    const Landmark landmark = list.current == 0 ? Landmark{} : currentLandmark(list);
    const std::size_t rowOnPage = list.current - list.top;
    std::vector<ListPlace>().swap(list.places);  // gone before the new order takes its room
    list.places = orderedMessages(list.directory, list.filter, list.order);
    list.current = 0;
    list.top = 0;
    findLandmark(list, landmark, rowOnPage);
}

void noteNewMessages(MessageList& list, std::int64_t before) {
    for (std::int64_t k = std::max<std::int64_t>(before + 1, 2); k <= list.knownRecords; ++k) {
        if (!readRecord(list.directory, k)) break;
        const std::int32_t number = int32At(list.directory.buffer, recordPlace::number);
        const auto at = std::lower_bound(list.newNumbers.begin(), list.newNumbers.end(), number);
        if (at == list.newNumbers.end() || *at != number) list.newNumbers.insert(at, number);
    }
}

// The file as the server has left it, opened afresh: a directory rewritten and renamed into place
// is another file. The order in force is brought up to date from the one shown, which costs one
// pass where the messages shown keep their places in it.
void lookAgain(MessageList& list) {
    const Landmark landmark = currentLandmark(list);
    const std::size_t rowOnPage = list.current - list.top;
    // A page that shows the head of the list goes on showing it, so that messages that come in
    // at the head of the order (the newest first) are seen as they come.
    const bool headShown = list.top == 0;
    closeDirectory(list.directory);
    list.directory = openDirectory();
    const std::int64_t before = list.knownRecords;
    list.places = reorderedMessages(list.directory, list.filter, list.order, list.places);
    list.knownRecords = wholeRecords(list.directory);
    noteNewMessages(list, before);
    findLandmark(list, landmark, rowOnPage);
    if (headShown) list.top = 0;
}

// The next key; a change of the file meanwhile is shown at once.
std::string awaitKey(MessageList& list) {
    for (;;) {
        list.display.console.flush(list.display.screen);
        const int signal = changeSignal(list.watch);
        const std::chrono::milliseconds limit =
            signal < 0 ? lookInterval : std::chrono::milliseconds{-1};
        std::string key = list.display.console.waitKeyOrSignal(signal, limit);
        if (!key.empty()) return key;
        if (changedNow(list.watch)) {
            lookAgain(list);
            draw(list);
        }
    }
}

// ---- Keys.

struct ListMove {
    int scanCode;
    bool page;  // the page moves with the current row
    std::ptrdiff_t (*target)(std::ptrdiff_t current, std::ptrdiff_t page, std::ptrdiff_t count);
};

constexpr std::array<ListMove, 6> listMoves{{
    {scanCode::up, false, [](std::ptrdiff_t c, std::ptrdiff_t, std::ptrdiff_t) { return c - 1; }},
    {scanCode::down, false, [](std::ptrdiff_t c, std::ptrdiff_t, std::ptrdiff_t) { return c + 1; }},
    {scanCode::pageUp, true,
     [](std::ptrdiff_t c, std::ptrdiff_t p, std::ptrdiff_t) { return c - p; }},
    {scanCode::pageDown, true,
     [](std::ptrdiff_t c, std::ptrdiff_t p, std::ptrdiff_t) { return c + p; }},
    {scanCode::home, false,
     [](std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t) { return std::ptrdiff_t{0}; }},
    {scanCode::end, false, [](std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t n) { return n - 1; }},
}};

// A move past either end stops there, with a tone.
void moveTo(MessageList& list, std::ptrdiff_t target, bool page) {
    const auto count = static_cast<std::ptrdiff_t>(list.places.size());
    const std::ptrdiff_t kept =
        std::clamp<std::ptrdiff_t>(target, 0, std::max<std::ptrdiff_t>(count - 1, 0));
    if (kept != target || count == 0) boundTone(list);
    const auto delta = kept - static_cast<std::ptrdiff_t>(list.current);
    list.current = static_cast<std::size_t>(kept);
    if (page) {
        const auto top = static_cast<std::ptrdiff_t>(list.top) + delta;
        list.top = static_cast<std::size_t>(
            std::clamp<std::ptrdiff_t>(top, 0, static_cast<std::ptrdiff_t>(lastTop(list))));
    }
}

void moveByKey(MessageList& list, int code) {
    for (const ListMove& move : listMoves) {
        if (move.scanCode != code) continue;
        moveTo(list,
               move.target(static_cast<std::ptrdiff_t>(list.current), pageRows(list),
                           static_cast<std::ptrdiff_t>(list.places.size())),
               move.page);
    }
}

void answerNothing(MessageList& list, std::string notice) {
    boundTone(list);
    list.notice = std::move(notice);
}

void goToNumber(MessageList& list, char firstDigit) {
    const std::optional<std::string> typed =
        readPrompt(list.display, numberPrompt, std::string(1, firstDigit), numberRule);
    if (!typed || typed->empty()) return;
    const std::int64_t number = std::stoll(*typed);
    const std::vector<bool> marks = markedPlaces(
        list.directory, [number](RecordBytes bytes) { return hasMessageNumber(bytes, number); });
    const std::optional<std::size_t> found = firstMarked(list, marks, 0, list.places.size());
    if (!found) return answerNothing(list, std::string{noNumberNotice} + *typed);
    list.current = *found;
}

// Onwards from the current message to the end, then from the start; the current one comes last.
void findText(MessageList& list, SearchDirection direction) {
    const std::string& text = list.memory.lastSearch;
    if (text.empty()) return answerNothing(list, std::string{nothingToFindNotice});
    const SearchText wanted = searchText(text);
    const std::vector<bool> marks = markedPlaces(
        list.directory, [&wanted](RecordBytes bytes) { return containsText(bytes, wanted); });
    const std::size_t count = list.places.size();
    const bool forward = direction == SearchDirection::forward;
    std::optional<std::size_t> found = forward ? firstMarked(list, marks, list.current + 1, count)
                                               : lastMarked(list, marks, 0, list.current);
    if (found) {
        list.current = *found;
        return;
    }
    found = forward ? firstMarked(list, marks, 0, std::min(list.current + 1, count))
                    : lastMarked(list, marks, list.current, count);
    if (!found) return answerNothing(list, std::string{notFoundNotice} + text);
    list.current = *found;
    list.notice = forward ? wrappedForwardNotice : wrappedBackwardNotice;
}

// Enter on an empty prompt looks for the last text again.
void askForText(MessageList& list) {
    const std::optional<std::string> typed = readPrompt(list.display, findPrompt, "", textRule);
    if (!typed) return;
    if (!typed->empty()) list.memory.lastSearch = *typed;
    if (list.memory.lastSearch.empty()) return;
    findText(list, SearchDirection::forward);
}

// A problem names the words given, in UTF-8; the status bar shows codes.
std::string codesOfUtf8(std::string_view text) {
    std::string codes;
    while (!text.empty()) {
        std::size_t length = utf8SequenceLength(text.front());
        if (length == 0 || length > text.size()) length = 1;
        const std::optional<std::uint8_t> code = cp437CodeOf(text.substr(0, length));
        codes += code ? static_cast<char>(*code) : '?';
        text.remove_prefix(length);
    }
    return codes;
}

void narrow(MessageList& list) {
    const std::optional<std::string> typed =
        readPrompt(list.display, narrowPrompt, list.filterText, narrowRule);
    if (!typed) return;
    FilterReading reading = readFilterWords(cp437Unicode(*typed));
    if (!reading.problem.empty()) {
        return answerNothing(list, "Bad filter: " + codesOfUtf8(reading.problem));
    }
    list.filter = std::move(reading.filter);
    list.filterText = anyFilter(list.filter) ? *typed : "";
    takeOrder(list);
}

void dropNarrowing(MessageList& list) {
    if (list.filterText.empty()) return;
    list.filter = {};
    list.filterText.clear();
    takeOrder(list);
}

// ---- The detail panel.

void showCurrentMessage(MessageList& list) {
    TextScreen& screen = list.display.screen;
    putCells(screen, headsRow, "", ColourRole::normalText);
    clearWindow(screen);
    statusLine(list.display, detailHelp);
    const ListPlace place = list.places[list.current];
    if (!readRecord(list.directory, std::int64_t{place} + 1)) return;
    moveCursor(screen, firstRow, 1);
    showMessage(screen, decodeRecord(list.directory.buffer), static_cast<float>(place) + 1);
}

// Right and Left step through the list in its order; ESC goes back to the list at that message.
void readMessages(MessageList& list) {
    if (list.places.empty()) return boundTone(list);
    for (;;) {
        showCurrentMessage(list);
        const std::string keyText = waitKey(list.display);
        if (isEscapeKey(keyText)) return;
        if (keyText.size() != 2) continue;
        const auto current = static_cast<std::ptrdiff_t>(list.current);
        const auto count = static_cast<std::ptrdiff_t>(list.places.size());
        switch (static_cast<unsigned char>(keyText[1])) {
            case scanCode::right:
                moveTo(list, current + 1, false);
                break;
            case scanCode::left:
                moveTo(list, current - 1, false);
                break;
            case scanCode::home:
                moveTo(list, 0, false);
                break;
            case scanCode::end:
                moveTo(list, count - 1, false);
                break;
            default:
                break;
        }
    }
}

void ordinaryKey(MessageList& list, char code) {
    if (isDigit(code)) return goToNumber(list, code);
    switch (code) {
        case '\r':
            return readMessages(list);
        case '/':
            return askForText(list);
        case 'n':
            return findText(list, SearchDirection::forward);
        case 'N':
            return findText(list, SearchDirection::backward);
        case 's':
            list.order = {nextOrderKey(list.order.key), false};
            return takeOrder(list);
        case 'S':
            list.order.reversed = !list.order.reversed;
            return takeOrder(list);
        case 'f':
            return narrow(list);
        case 'F':
            return dropNarrowing(list);
        default:
            return;
    }
}

Outcome takeKey(MessageList& list, const std::string& keyText) {
    if (isEscapeKey(keyText)) return Outcome::leave;
    if (keyText.size() == 2) moveByKey(list, static_cast<unsigned char>(keyText[1]));
    if (keyText.size() == 1) ordinaryKey(list, keyText[0]);
    return Outcome::shown;
}

}  // namespace

ListEnd runMessageList(Display& display, BrowserMemory& memory) {
    MessageList list{display, memory, watchFile(directoryFileName), openDirectory()};
    list.knownRecords = wholeRecords(list.directory);
    list.places = orderedMessages(list.directory, list.filter, list.order);
    for (;;) {
        draw(list);
        if (takeKey(list, awaitKey(list)) == Outcome::leave) return ListEnd::left;
    }
}

}  // namespace vesk
