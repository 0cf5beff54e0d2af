#include "views/analysis.hpp"

#include <array>
#include <string_view>

#include "model/colour_roles.hpp"
#include "views/message_pass.hpp"
#include "views/record_pass.hpp"
#include "views/status_bar.hpp"

namespace vesk {

namespace {

constexpr int panelColumn = 23;
constexpr int windowBottom = 24;
constexpr int panelWindowTop = 5;
constexpr int windowTopAfterPanel = 3;
constexpr std::string_view valuePicture = "###,###,###,###";
constexpr std::size_t ruleLength = 28;
constexpr char ruleCharacter = '\xC4';  // the light horizontal line

using Counter = float AnalysisCounters::*;

// A section head has no counter; its heading is drawn over the start of a rule.
struct PanelItem {
    int row;
    std::string_view text;
    Counter counter;
};

constexpr std::array<PanelItem, 15> panelItems{{
    {5, "Type", nullptr},
    {6, "        B    ", &AnalysisCounters::typeB},
    {7, "        P    ", &AnalysisCounters::typeP},
    {8, "Status", nullptr},
    {9, "        $    ", &AnalysisCounters::statusDollar},
    {10, "        F    ", &AnalysisCounters::statusF},
    {11, "        X    ", &AnalysisCounters::statusX},
    {12, "        Y    ", &AnalysisCounters::statusY},
    {13, "        A    ", &AnalysisCounters::statusA},
    {14, "        K    ", &AnalysisCounters::statusK},
    {15, "Msg Tot Size", nullptr},
    {16, "             ", &AnalysisCounters::totalSize},
    {17, "@ BBS", nullptr},
    {18, "        EU   ", &AnalysisCounters::atEu},
    {19, "        WW   ", &AnalysisCounters::atWw},
}};

template <typename Number>
struct LetterCounter {
    char letter;
    Number Totals<Number>::*counter;
};

template <typename Number>
constexpr std::array<LetterCounter<Number>, 2> typeCounters{{
    {'B', &Totals<Number>::typeB},
    {'P', &Totals<Number>::typeP},
}};

template <typename Number>
constexpr std::array<LetterCounter<Number>, 6> statusCounters{{
    {'$', &Totals<Number>::statusDollar},
    {'F', &Totals<Number>::statusF},
    {'X', &Totals<Number>::statusX},
    {'Y', &Totals<Number>::statusY},
    {'A', &Totals<Number>::statusA},
    {'K', &Totals<Number>::statusK},
}};

// Every counter of the table is added its 0 or 1, without a branch: on a directory of mixed
// letters a branch per letter guesses wrong on most records. Adding 0 leaves a count unchanged.
template <typename Number>
void countLetter(Totals<Number>& counters, char letter, const auto& table) {
    for (const LetterCounter<Number>& entry : table) {
        counters.*entry.counter += static_cast<Number>(letter == entry.letter);
    }
}

// Whether the field's text, its characters before the first NUL, is `name`: the name's letters and
// a NUL after them, without a search for the NUL through the rest of the field, and every byte
// compared, with no branch, which for a name of two letters is cheaper than a call to compare
// memory.
template <std::size_t width>
bool fieldTextIs(const Field<width>& field, std::string_view name) {
    if (name.size() >= width) return false;
    bool same = field[name.size()] == '\0';
    for (std::size_t i = 0; i < name.size(); ++i) same &= field[i] == name[i];
    return same;
}

// In single precision the size is rounded to a float first, then summed in single precision: a
// large directory's total is the nearest value a float holds, not the exact sum.
template <typename Number>
void countInto(Totals<Number>& counters, RecordBytes bytes) {
    const StatisticsRecord record = decodeStatisticsRecord(bytes);
    countLetter(counters, record.type, typeCounters<Number>);
    countLetter(counters, record.status, statusCounters<Number>);
    counters.atEu += static_cast<Number>(fieldTextIs(record.atBbsHead, "EU"));
    counters.atWw += static_cast<Number>(fieldTextIs(record.atBbsHead, "WW"));
    counters.totalSize += static_cast<Number>(record.size);
}

void drawSectionHead(TextScreen& screen, const PanelItem& item) {
    setColours(screen, ColourRole::sectionHead);
    moveCursor(screen, item.row, panelColumn);
    putText(screen, std::string(ruleLength, ruleCharacter), Ending::newLine);
    moveCursor(screen, item.row, panelColumn);
    putText(screen, item.text, Ending::newLine);
    setColours(screen, ColourRole::normalText);
}

void drawValueRow(TextScreen& screen, const PanelItem& item, const AnalysisCounters& counters) {
    moveCursor(screen, item.row, panelColumn);
    putText(screen, item.text, Ending::stay);
    putUsing(screen, counters.*item.counter, valuePicture, Ending::newLine);
}

void drawPanel(TextScreen& screen, const AnalysisCounters& counters) {
    for (const PanelItem& item : panelItems) {
        if (item.counter == nullptr) {
            drawSectionHead(screen, item);
        } else {
            drawValueRow(screen, item, counters);
        }
    }
}

// F1's pass, for the screen and for scripts alike.
template <typename Number, typename BeforeRead>
std::int64_t totalMessages(MessageDirectory& directory, Totals<Number>& totals,
                           BeforeRead beforeRead) {
    return passMessages(directory, beforeRead, [&totals](std::int64_t, RecordBytes bytes) {
        countInto(totals, bytes);
        return true;
    });
}

}  // namespace

void countRecord(AnalysisCounters& counters, RecordBytes bytes) {
    countInto(counters, bytes);
}

void countRecord(ExactTotals& totals, RecordBytes bytes) {
    countInto(totals, bytes);
}

DirectoryTotals totalDirectory(MessageDirectory& directory) {
    DirectoryTotals result;
    const auto count = [&result](std::int64_t, RecordBytes bytes) {
        countInto(result.totals, bytes);
        result.types[static_cast<unsigned char>(bytes[statisticsPlace::type])] += 1;
        result.statuses[static_cast<unsigned char>(bytes[statisticsPlace::status])] += 1;
        return true;
    };
    result.messages = passMessages(
        directory, [](std::int64_t) {}, count);
    return result;
}

std::string showResults(Display& display, const AnalysisCounters& counters) {
    TextScreen& screen = display.screen;
    setTextWindow(screen, panelWindowTop, windowBottom);
    clearWindow(screen);
    drawPanel(screen, counters);
    statusLine(display, continuePrompt);
    std::string keyText = waitKey(display);
    setTextWindow(screen, windowTopAfterPanel, windowBottom);
    return keyText;
}

std::string runAnalysis(Display& display) {
    MessageDirectory directory = openDirectory();
    AnalysisCounters counters{};
    clearWindow(display.screen);
    showNotice(display, "One moment please, analysing...");
    // The screen's record number is single precision, like every counter of the program, and the
    // pass ends with "Subscript out of range" where it could no longer step on.
    float currentRecord = 2;
    totalMessages(directory, counters, [&](std::int64_t record) {
        if (record > 2) advanceRecord(currentRecord);
        showProgress(display, currentRecord);
    });
    closeDirectory(directory);
    return showResults(display, counters);
}

}  // namespace vesk
