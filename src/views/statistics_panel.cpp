#include "views/statistics_panel.hpp"

#include <array>
#include <string_view>

#include "analysis/totals.hpp"
#include "directory/record_counter.hpp"
#include "model/colour_roles.hpp"
#include "views/status_bar.hpp"

namespace vesk {

namespace {

constexpr int panelColumn = 23;
constexpr int windowBottom = 24;
constexpr int panelWindowTop = 5;
constexpr int windowTopAfterPanel = 3;
constexpr std::string_view valuePicture = "###,###,###,###";
// A label of 13 characters and a picture of 15 make 28, so from column 23 both the rules and the
// number fields end in column 50.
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

// The rule goes down first and the text over its start: "Type" covers 4 of the 28 characters and
// leaves 24 in view. Normal colours are put back at the end because drawValueRow sets none of its
// own.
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
        // This test has to come first, since drawValueRow applies the member pointer without
        // checking it.
        if (item.counter == nullptr) {
            drawSectionHead(screen, item);
        } else {
            drawValueRow(screen, item, counters);
        }
    }
}

}  // namespace

std::string showResults(Display& display, const AnalysisCounters& counters) {
    TextScreen& screen = display.screen;
    setTextWindow(screen, panelWindowTop, windowBottom);
    clearWindow(screen);
    drawPanel(screen, counters);
    statusLine(display, continuePrompt);
    std::string keyText = waitKey(display);
    // Has to follow statusLine, which sets the window to rows 4 to 23 and would undo an earlier
    // call.
    setTextWindow(screen, windowTopAfterPanel, windowBottom);
    return keyText;
}

std::string runAnalysis(Display& display) {
    MessageDirectory directory = openDirectory();
    AnalysisCounters counters{};
    clearWindow(display.screen);
    showNotice(display, "One moment please, analysing...");
    // The screen's record number is single precision, like every counter of the program, and the
    // pass ends with "Subscript out of range" where it could no longer step on. One thread, in the
    // file's order, never workers: the total size is a single-precision sum, rounded at every
    // record, and parts added in another grouping would round to another total.
    float currentRecord = 2;
    addUpMessages(directory, counters, [&](std::int64_t record) {
        // currentRecord already stands at 2 for the first record, so it is stepped only from
        // record 3 on and stays level with `record`.
        if (record > 2) advanceRecord(currentRecord);
        showProgress(display, currentRecord);
    });
    closeDirectory(directory);
    return showResults(display, counters);
}

}  // namespace vesk
