/*
 * Counts the directory's messages in one pass, then lets the keys turn between a column chart and
 * three lists drawn from that result. The pass comes first and can be left with ESC, in which case
 * no page is drawn. What it counted is then only read, so turning a page never goes back to the
 * directory. Each page is drawn afresh into the screen's cells, with rows and columns counted from
 * 1, and the status line drawn last presents it. Chart and lists share one scaling rule, which
 * measures each bar against the busiest entry on its own page.
 */
#include "views/traffic_screen.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "directory/message_directory.hpp"
#include "model/colour_roles.hpp"
#include "model/number_text.hpp"
#include "views/status_bar.hpp"

namespace vesk {

namespace {

constexpr std::string_view countingNotice = "One moment please, counting...";
constexpr std::string_view pagesHelp =
    "[PgDn] Next  [PgUp] Back  [D] Days  [M] Months  [ESC] Main screen";
// Keys are looked at between records this often: ESC leaves the pass within a block or so.
constexpr std::int64_t keyEvery = 4096;
// While workers count, the calling thread looks at the keys this often, and the progress mark
// turns every few looks, about as often as a terminal is sent a frame.
constexpr std::chrono::milliseconds lookEvery{25};
// Four looks of 25 ms make the mark change about every 100 ms.
constexpr std::int64_t looksATurn = 4;
// The first number is the count of periods and sets the chart's width: 30 bars two cells apart
// take columns 13 to 72. A larger one has to be checked against the 80 columns of the screen.
constexpr TrafficShape shape{30, 10};

constexpr int headingRow = 5;
constexpr int headingColumn = 3;
constexpr int pageColumnEnd = 78;

// The chart: a column a period, two cells apart, the bars in half cells from the axis up.
constexpr int barTop = 7;
constexpr int barBottom = 20;
// Rows 7 to 20 are 14 cells, so the busiest period's bar is 28 halves high.
constexpr int barHalves = (barBottom - barTop + 1) * 2;
constexpr int axisRow = 21;
constexpr int labelRow = 22;
constexpr int dateRow = 23;
constexpr int scaleEnd = 9;  // where the busiest period's count ends, left of the axis
constexpr int axisColumn = 11;
constexpr int firstBarColumn = 13;
constexpr int barStep = 2;
constexpr int labelEvery = 5;
constexpr std::string_view scalePicture = "#,###,###";

// The lists: a row a text, its counts, then its bar to the end of the row.
constexpr int listHeadRow = 7;
constexpr int firstListRow = 8;
constexpr int listTextColumn = 3;
constexpr std::string_view messagesPicture = "#,###,###";
constexpr std::string_view bytesPicture = "#,###,###,###";
constexpr int barEndColumn = 79;

constexpr char fullBlock = '\xDB';
constexpr char lowerHalf = '\xDC';
constexpr char verticalLine = '\xB3';
constexpr char horizontalLine = '\xC4';
constexpr char cornerLine = '\xC0';

// What differs between the list pages. The pointer to member picks the field of Traffic to show,
// so one drawing function serves all three.
struct ListPage {
    std::string_view heading;
    std::string_view textHead;
    std::size_t textWidth;  // the widest text of the field
    FieldCounts Traffic::*counts;
};

// In the order of TrafficPage after chart: drawList finds its entry by the page's number less one,
// so a page added or moved in one place has to follow in the other.
constexpr std::array<ListPage, 3> listPages{{
    {"The ten busiest senders", "From", 7, &Traffic::senders},
    {"The ten busiest distributions", "@ BBS", 40, &Traffic::distributions},
    {"The ten busiest recipients", "To", 7, &Traffic::recipients},
}};
// The chart and the lists, 4 pages. It bounds the page turning too, so it must match the number of
// enumerators in TrafficPage.
constexpr int pageCount = 1 + static_cast<int>(listPages.size());

void putAt(TextScreen& screen, int row, int column, std::string_view text, ColourRole role) {
    setColours(screen, role);
    moveCursor(screen, row, column);
    putText(screen, text, Ending::stay);
}

// Right-aligned to end in `end`.
void putEndingAt(TextScreen& screen, int row, int end, std::string_view text, ColourRole role) {
    // The end column is itself used, hence the 1: "Page 1 of 4" has 11 characters, so ending in
    // column 78 it starts in 68.
    putAt(screen, row, end - static_cast<int>(text.size()) + 1, text, role);
}

std::string numberIn(std::int64_t value, std::string_view picture) {
    return pictureText(static_cast<float>(value), picture);
}

void drawHeading(TextScreen& screen, std::string_view heading, TrafficPage page) {
    putAt(screen, headingRow, headingColumn, heading, ColourRole::sectionHead);
    const std::string place =
        "Page " + std::to_string(static_cast<int>(page) + 1) + " of " + std::to_string(pageCount);
    putEndingAt(screen, headingRow, pageColumnEnd, place, ColourRole::panelLabel);
}

// Looks only at the groups in `order`, the ones the page draws, so the scale fits what is on show.
// Gives 0 when there are none, which barSteps takes as no bar.
std::int64_t busiestOf(const FieldCounts& counts) {
    std::int64_t busiest = 0;
    for (std::uint32_t group : counts.order) {
        busiest = std::max(busiest, countGroup(counts.table, group).messages);
    }
    return busiest;
}

// A bar's length in steps, scaled to the busiest, rounded; any message shows as one step at least.
int barSteps(std::int64_t messages, std::int64_t busiest, int steps) {
    // Keeps a busiest count of 0 away from the division below.
    if (messages <= 0 || busiest <= 0) return 0;
    // Adding half the divisor rounds to the nearest step. With a busiest of 40 and 28 steps, 5
    // messages give (140 + 20) / 40 = 4. With a busiest of 1000, 1 message gives 528 / 1000 = 0,
    // which the clamp lifts to 1.
    const std::int64_t scaled = (messages * steps + busiest / 2) / busiest;
    return static_cast<int>(std::clamp<std::int64_t>(scaled, 1, steps));
}

void drawAxes(TextScreen& screen, std::int64_t busiest) {
    setColours(screen, ColourRole::normalText);
    for (int row = barTop; row <= barBottom; ++row) {
        // A single char has no terminating zero, so the view is given its length of 1.
        putAt(screen, row, axisColumn, std::string_view{&verticalLine, 1}, ColourRole::normalText);
    }
    putAt(screen, axisRow, axisColumn, std::string_view{&cornerLine, 1}, ColourRole::normalText);
    const int axisEnd = firstBarColumn + barStep * static_cast<int>(shape.periods);
    // Goes on from where the corner left the cursor, in column 12. For 30 periods the axis end is
    // 73, so 61 characters reach column 72, the cell after the last bar.
    putText(screen, std::string(static_cast<std::size_t>(axisEnd - axisColumn - 1), horizontalLine),
            Ending::stay);
    const std::string top = numberIn(busiest, scalePicture);
    // The picture is nine characters wide and would fill columns 1 to 9 exactly; without its
    // leading blanks only the number itself is written, still ending in column 9.
    putEndingAt(screen, barTop, scaleEnd, top.substr(top.find_first_not_of(' ')),
                ColourRole::panelValue);
    putEndingAt(screen, barBottom, scaleEnd, "0", ColourRole::panelValue);
}

// Builds the bar from the axis up, two halves to a row, with a half block on top when the count is
// odd. For 5 halves, rows 20 and 19 get full blocks and row 18 the lower half. With 0 halves
// nothing is drawn.
void drawBar(TextScreen& screen, int column, int halves) {
    setColours(screen, ColourRole::chartBar);
    for (int level = 0; level * 2 < halves; ++level) {
        moveCursor(screen, barBottom - level, column);
        const bool half = level * 2 + 1 == halves;
        putText(screen, std::string_view{half ? &lowerHalf : &fullBlock, 1}, Ending::stay);
    }
}

// Every fifth period's day (or month) under its bar, counted back from the newest.
void drawPeriodLabel(TextScreen& screen, std::size_t index, std::size_t periods,
                     const std::string& date, bool months) {
    // Of 30 periods, indexes 29, 24, 19, 14, 9 and 4 get a label. Counting from the end keeps the
    // newest one labelled however many periods there are.
    if ((periods - 1 - index) % labelEvery != 0) return;
    // Takes the two characters at offset 5 for a month and at offset 8 for a day, so the group
    // texts must keep the year-month-day layout. A day's text shorter than 8 characters would make
    // substr throw.
    const std::string label = months ? date.substr(5, 2) : date.substr(8, 2);
    putAt(screen, labelRow, firstBarColumn + barStep * static_cast<int>(index), label,
          ColourRole::panelLabel);
}

void drawChart(TextScreen& screen, const Traffic& traffic, bool months) {
    const FieldCounts& counts = months ? traffic.months : traffic.days;
    std::string heading = months ? "Messages a month" : "Messages a day";
    const std::size_t periods = counts.order.size();
    // front() and back() need at least one period; an empty directory gets the plain heading and
    // bare axes.
    if (periods > 0) {
        heading += ", " + groupText(counts.table, counts.order.front()) + " to " +
                   groupText(counts.table, counts.order.back());
    }
    drawHeading(screen, heading, TrafficPage::chart);
    const std::int64_t busiest = busiestOf(counts);
    drawAxes(screen, busiest);
    for (std::size_t i = 0; i < periods; ++i) {
        const std::uint32_t group = counts.order[i];
        const int column = firstBarColumn + barStep * static_cast<int>(i);
        drawBar(screen, column,
                barSteps(countGroup(counts.table, group).messages, busiest, barHalves));
        drawPeriodLabel(screen, i, periods, groupText(counts.table, group), months);
    }
    if (periods > 0) {
        putAt(screen, dateRow, firstBarColumn, groupText(counts.table, counts.order.front()),
              ColourRole::panelLabel);
        // Ends one cell past the last bar, level with the second character of that bar's label:
        // column 72 for 30 periods.
        putEndingAt(screen, dateRow, firstBarColumn + barStep * static_cast<int>(periods - 1) + 1,
                    groupText(counts.table, counts.order.back()), ColourRole::panelLabel);
    }
}

// Where the columns of a list stand: its text, its two counts, its bar.
struct ListColumns {
    int messagesEnd;
    int bytesEnd;
    int barStart;
};

// Works the columns out from the widest text. For width 7 the messages end in 19, the bytes in 33,
// and the bar starts in 35. For width 40 these are 52, 66 and 68, which leaves 12 cells for the
// bar instead of 45.
ListColumns listColumns(const ListPage& page) {
    const int messagesEnd =
        listTextColumn + static_cast<int>(page.textWidth + messagesPicture.size());
    const int bytesEnd = messagesEnd + 1 + static_cast<int>(bytesPicture.size());
    return {messagesEnd, bytesEnd, bytesEnd + 2};
}

void drawListRow(TextScreen& screen, int row, const FieldCounts& counts, std::uint32_t group,
                 const ListColumns& columns, std::int64_t busiest) {
    const CountGroup& entry = countGroup(counts.table, group);
    putAt(screen, row, listTextColumn, groupText(counts.table, group), ColourRole::panelLabel);
    putEndingAt(screen, row, columns.messagesEnd, numberIn(entry.messages, messagesPicture),
                ColourRole::panelValue);
    putEndingAt(screen, row, columns.bytesEnd, numberIn(entry.bytes, bytesPicture),
                ColourRole::panelValue);
    const int cells = barEndColumn - columns.barStart + 1;
    // Here a step is a whole cell, not the half cell of the chart.
    const int length = barSteps(entry.messages, busiest, cells);
    if (length > 0) {
        putAt(screen, row, columns.barStart,
              std::string(static_cast<std::size_t>(length), fullBlock), ColourRole::chartBar);
    }
}

void drawList(TextScreen& screen, const Traffic& traffic, TrafficPage page) {
    // Not for the chart page: its number is 0, and taking 1 from it would index outside the array.
    const ListPage& list = listPages[static_cast<std::size_t>(page) - 1];
    const FieldCounts& counts = traffic.*list.counts;
    const ListColumns columns = listColumns(list);
    drawHeading(screen, list.heading, page);
    putAt(screen, listHeadRow, listTextColumn, list.textHead, ColourRole::sectionHead);
    putEndingAt(screen, listHeadRow, columns.messagesEnd, "Messages", ColourRole::sectionHead);
    putEndingAt(screen, listHeadRow, columns.bytesEnd, "Bytes", ColourRole::sectionHead);
    const std::int64_t busiest = busiestOf(counts);
    int row = firstListRow;
    for (std::uint32_t group : counts.order) {
        drawListRow(screen, row++, counts, group, columns, busiest);
    }
}

// The pass with its progress mark; nothing when ESC left it.
std::optional<Traffic> countShown(Display& display, int workers) {
    MessageDirectory directory = openDirectory();
    clearWindow(display.screen);
    showNotice(display, countingNotice);
    std::int64_t looks = 0;
    // Called on this thread while workers count. It has no record number to go by, so the mark
    // follows the number of looks: 0 to 3 show one state, 4 to 7 the other. Returning false stops
    // the pass.
    const ShareWatch watch = [&] {
        showProgress(display, static_cast<float>(looks++ / looksATurn % 2));
        return !isEscapeKey(display.console.pollKey());
    };
    std::int64_t taken = 0;
    bool left = false;
    // The callbacks hold references to the locals above, which live until this call has returned.
    // The first one passes only the record's parity, since a large record number would lose its
    // last digit as a float and the mark would stop flipping.
    std::optional<Traffic> traffic = countTraffic(
        directory, shape, workers, lookEvery, watch,
        [&](std::int64_t record) { showProgress(display, static_cast<float>(record % 2)); },
        [&] {
            // `left` keeps its value between polls, so once ESC is seen the answer is no from that
            // record on.
            if (++taken % keyEvery == 0) left = isEscapeKey(display.console.pollKey());
            return !left;
        });
    closeDirectory(directory);
    return traffic;
}

// Stops at both ends instead of wrapping round: PgUp on the chart and PgDn on the last list give
// the same page back.
TrafficPage turnedPage(TrafficPage page, int by) {
    return static_cast<TrafficPage>(std::clamp(static_cast<int>(page) + by, 0, pageCount - 1));
}

// What a key on a page leads to: the page and period to show, or the end.
struct PageChoice {
    bool leave = false;
    TrafficPage page;
    bool months;
};

// Paging carries `months` along, so coming back to the chart shows the period chosen before. D and
// M lead to the chart from any page. A key without a meaning gives back what is already shown.
PageChoice choiceFor(const std::string& key, TrafficPage page, bool months) {
    if (isEscapeKey(key)) return {true, page, months};
    if (key == extendedKey(scanCode::pageDown)) return {false, turnedPage(page, 1), months};
    if (key == extendedKey(scanCode::pageUp)) return {false, turnedPage(page, -1), months};
    if (key == "d" || key == "D") return {false, TrafficPage::chart, false};
    if (key == "m" || key == "M") return {false, TrafficPage::chart, true};
    return {false, page, months};
}

}  // namespace

void drawTrafficPage(Display& display, const Traffic& traffic, TrafficPage page, bool months) {
    TextScreen& screen = display.screen;
    clearWindow(screen);
    if (page == TrafficPage::chart) {
        drawChart(screen, traffic, months);
    } else {
        drawList(screen, traffic, page);
    }
    setColours(screen, ColourRole::normalText);
    // Has to come after the drawing, because it is what presents the finished page.
    statusLine(display, pagesHelp);
}

void runTraffic(Display& display, int workers) {
    const std::optional<Traffic> traffic = countShown(display, workers);
    if (!traffic) return;
    PageChoice shown{false, TrafficPage::chart, false};
    drawTrafficPage(display, *traffic, shown.page, shown.months);
    for (;;) {
        const PageChoice next = choiceFor(waitKey(display), shown.page, shown.months);
        if (next.leave) return;
        // Nothing changed, as after an unknown key or PgUp on the first page, so the page is left
        // standing without a redraw.
        if (next.page == shown.page && next.months == shown.months) continue;
        shown = next;
        drawTrafficPage(display, *traffic, shown.page, shown.months);
    }
}

}  // namespace vesk
