/*
 * Prints the benchmark's report from the samples collected in a Run. A table of rows says for each
 * figure its unit, its target and from which size it is judged, and one function turns a row and a
 * directory size into a printed line of text cells. Ratios are formed repetition by repetition
 * against the floor, and only then is the median taken. The bytes sent to the terminal, the memory
 * a text takes and the modes on fewer processors have tables of their own. The directory sizes
 * must ascend, since the last one is taken as the largest throughout.
 */
#include "report.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "processes.hpp"

namespace vesk::bench {

namespace {

// What the samples are counted in: kilobytes are of 1,024 bytes, and percent is already a
// percentage, not a share from 0 to 1.
enum class Unit { seconds, kilobytes, percent, bytesPerMessage };
// ratioAtMost judges the median ratio to the floor, valueAtMost the program's own median even
// where a floor is shown beside it, and none leaves the row without a target.
enum class Goal { none, ratioAtMost, valueAtMost };

struct FigureRow {
    // The key into the samples of each size, so that the rows can stand here in any order.
    Figure figure;
    const char* name;
    Unit unit;
    Goal goal;
    // In multiples of the floor for ratioAtMost, else in the row's unit.
    double limit;
    int judgedFrom;  // the smallest directory the target holds for (else the largest is judged)
    bool pass;       // a pass over the directory, whose time per record should not grow with it
    bool terminal;   // measured on the real terminal
};

// Most targets of the passes hold from this size on.
constexpr int million = 1000000;

// The order here is the order of the printed report. A row more than figureCount does not compile,
// but a row too few would be filled with zeros and a null name, so a new figure needs its row
// here.
constexpr std::array<FigureRow, figureCount> figureRows{{
    {startUpHeadless, "start-up, headless", Unit::seconds, Goal::ratioAtMost, 3, million, true,
     false},
    {analysisHeadless, "F1, headless", Unit::seconds, Goal::ratioAtMost, 3, million, true, false},
    {surveyHeadless, "F2, headless", Unit::seconds, Goal::ratioAtMost, 6, million, true, false},
    {stepHeadless, "browser step, headless", Unit::seconds, Goal::valueAtMost, 0.001, 0, false,
     false},
    {listJson, "--list --json", Unit::seconds, Goal::ratioAtMost, 5, million, true, false},
    {listText, "--list", Unit::seconds, Goal::ratioAtMost, 4, million, true, false},
    {listJsonMemory, "memory, --list --json", Unit::kilobytes, Goal::valueAtMost, 7813, 0, false,
     false},
    {listTextMemory, "memory, --list", Unit::kilobytes, Goal::valueAtMost, 7813, 0, false, false},
    {jumpHeadless, "browser jump, headless", Unit::seconds, Goal::ratioAtMost, 3, million, true,
     false},
    {searchHeadless, "browser find, headless", Unit::seconds, Goal::ratioAtMost, 2, million, true,
     false},
    {listFiltered, "--list, few pass", Unit::seconds, Goal::ratioAtMost, 2, million, true, false},
    {statsFiltered, "--stats, filtered", Unit::seconds, Goal::ratioAtMost, 2, million, true, false},
    {countByFrom, "--count-by from", Unit::seconds, Goal::ratioAtMost, 2, million, true, false},
    {countByFromBbs, "--count-by from-bbs", Unit::seconds, Goal::ratioAtMost, 2, million, true,
     false},
    {countByTo, "--count-by to", Unit::seconds, Goal::ratioAtMost, 2, million, true, false},
    {countByAt, "--count-by at", Unit::seconds, Goal::ratioAtMost, 2, million, true, false},
    {countByType, "--count-by type", Unit::seconds, Goal::ratioAtMost, 2, million, true, false},
    {countByStatus, "--count-by status", Unit::seconds, Goal::ratioAtMost, 2, million, true, false},
    {countByDay, "--count-by day", Unit::seconds, Goal::ratioAtMost, 2, million, true, false},
    {countByMonth, "--count-by month", Unit::seconds, Goal::ratioAtMost, 2, million, true, false},
    {trafficHeadless, "F5, headless", Unit::seconds, Goal::ratioAtMost, 2, million, true, false},
    {followReady, "--follow --new, ready", Unit::seconds, Goal::ratioAtMost, 1.5, million, true,
     false},
    {followChange, "--follow, a change, CPU", Unit::seconds, Goal::ratioAtMost, 1.5, million, true,
     false},
    {followLine, "--follow, to the line", Unit::seconds, Goal::valueAtMost, 0.3, 5 * million, false,
     false},
    {followMemory, "--follow, held", Unit::bytesPerMessage, Goal::valueAtMost, 20, million, false,
     false},
    {startUpTerminal, "start-up, terminal", Unit::seconds, Goal::ratioAtMost, 6, million, true,
     true},
    {analysisTerminal, "F1, terminal", Unit::seconds, Goal::ratioAtMost, 6, million, true, true},
    {surveyTerminal, "F2, terminal", Unit::seconds, Goal::none, 0, 0, true, true},
    {stepTerminal, "browser step, terminal", Unit::seconds, Goal::valueAtMost, 0.033, 0, false,
     true},
    {peakMemory, "peak memory, vesk", Unit::kilobytes, Goal::valueAtMost, 15625, 5 * million, false,
     true},
    {sortMemory, "peak memory, sort", Unit::kilobytes, Goal::valueAtMost, 15625, million, false,
     true},
    {idleProcessor, "waiting for a key", Unit::percent, Goal::valueAtMost, 0, 0, false, true},
}};

// The time per record of a pass, from this size up to the largest.
constexpr double flatness = 0.20;
// Smaller directories show their change without a verdict, since fixed costs weigh more on them.
constexpr int flatFrom = 100000;

// Ten bits a byte on a serial line.
constexpr double bytesPerSecondAt9600 = 960;
// At 960 bytes a second, 300 bytes take 0.31 s.
constexpr long stepBytesLimit = 300;
// Where the terminal has said its default background is black.
constexpr long answeredStartUpLimit = 1000;
// The whole capacity of the line at 9600 baud: a progress mark that sends more would fall behind.
constexpr double passRateLimit = 960;
// About 2.1 s at 9600 baud.
constexpr long sparseStartUpLimit = 2000;

// Printed as it stands at the end of the report. The numbers in it are plain text and do not
// follow the constants above: a change of flatness, flatFrom, answeredStartUpLimit or the 9600
// baud rate must be made here too. The block of 262,094 bytes is 1,351 records of 194 bytes.
constexpr const char* floorNotes =
    "Floors (vesk-floor):\n"
    "  floor          the machine's: read(2) of the whole file in the passes' blocks of\n"
    "                 262,094 bytes, and nothing else; every ratio is to this floor\n"
    "  pread floor    one pread(2) of 194 bytes per record up to the first short read; for\n"
    "                 F2 records 1 to the last whole one, then the system's sort on a file of\n"
    "                 every collected line, run as the program runs it\n"
    "  browser step   one pread of the record shown (headless); in the terminal, a program\n"
    "                 that answers each key with one short line\n"
    "  --list         vesk -C DIR --list, and --list --json, into /dev/null, timed from its\n"
    "                 start to its end, against the same block floor; its peak resident set\n"
    "                 (wait4) beside the block floor's, the same at every size when flat\n"
    "  jump, find     in the browser (headless), from Enter to the answer: a message number\n"
    "                 and a text that no message has, so that each goes through every record\n"
    "  --list, few    --list --from NOBODY* (no message passes), as --list --json is timed\n"
    "  --stats, filt. --stats --type B --status NYF --since 2019-06-01 --to '[A-W]*'\n"
    "  --count-by     vesk -C DIR --count-by FIELD, as --list --json is timed\n"
    "  F5             headless, from the key to the chart, its one pass over four fields\n"
    "  a text         the peak resident set of --count-by from (and at) on a directory where\n"
    "                 every message has a sender (and an @ BBS) of its own, less that of\n"
    "                 --count-by type on it (one text), over the number of texts; F5's\n"
    "                 (headless, a process of its own) less F5's on as many messages of\n"
    "                 one sender and one @ BBS, over both texts of every message\n"
    "  processors     each mode again on the bench's own processors (all), on processor 0\n"
    "                 (one) and on processors 0 and 1 (two), as taskset -c 0 and -c 0,1 give\n"
    "                 them, each ratio to a block floor run on the same processors just\n"
    "                 before it, after a first --list on them that is not counted\n"
    "  page cache     before the repetitions every file is written out, its pages dropped\n"
    "                 (posix_fadvise) and read once, so that the floor reads pages read ahead\n"
    "                 from the disk, never pages left as the file was written (mincore tells)\n"
    "  terminal rows  the floor runs in the same tmux pane and is timed from outside the same\n"
    "                 way, from the key sent to the screen read back\n"
    "  peak memory    VmHWM of vesk after every phase, and the largest peak resident set of a\n"
    "                 sort it ran (wait4), on a pseudo-terminal\n"
    "  waiting        the processor time vesk takes while it waits at the main screen, as a\n"
    "                 share of one core\n"
    "  --follow       on a copy of the directory, the floor read on that copy: the first look\n"
    "                 as --new makes it before it is ready; the processor time of the look\n"
    "                 after one message appended, against the processor time of the floor's\n"
    "                 read (median of three, in-process); vesk --follow --new from the append\n"
    "                 to its line; its VmHWM after the appends, less that of one on a\n"
    "                 directory without messages, per message\n"
    "Each figure is the median of the repetitions, each ratio the median of the ratios of the\n"
    "repetitions. \"per record\" is the median time divided by the number of messages; \"change\"\n"
    "compares it with the largest directory's (flat: within 20% from 100,000 messages up), and\n"
    "where it is not flat the floor's own change is shown beside it.\n"
    "Bytes: everything vesk writes to a pseudo-terminal of 80 x 25 that the bench owns, from\n"
    "the key to the moment vesk waits for input again with no command running (quiet for\n"
    "0.3 s); a browser step is the median of five; the start-up of 10,000,000 records on a\n"
    "sparse file of that length, its pass's rate measured like F1's; \"bytes a second\" is\n"
    "the steady rate of the progress mark: the frames after the first paint and before the\n"
    "result, over their time, where they last a quarter of a second or more (\"-\": shorter);\n"
    "9600 baud carries 960 bytes a second. \", black\": the pseudo-terminal answers that its\n"
    "default background is black, as tmux with a black window style does; start-up is judged\n"
    "there (at most 1,000 bytes).\n";

// Holds 127 characters and cuts off the rest, so it serves for cells and short lines; the wider
// lines have buffers of 256. Strings must be passed as c_str().
template <typename... Values>
std::string formatted(const char* format, Values... values) {
    std::array<char, 128> text{};
    std::snprintf(text.data(), text.size(), format, values...);
    return text.data();
}

// Three significant digits in the unit that suits the value.
std::string secondsText(double seconds) {
    // The unit is chosen by the size without the sign, so that a negative difference reads like a
    // positive one. 0.0123 gives "12.3 ms" and 0.000045 gives "45 us"; 0 falls through to
    // nanoseconds.
    const double magnitude = std::fabs(seconds);
    if (magnitude >= 1) return formatted("%.3g s", seconds);
    if (magnitude >= 1e-3) return formatted("%.3g ms", seconds * 1e3);
    if (magnitude >= 1e-6) return formatted("%.3g us", seconds * 1e6);
    return formatted("%.3g ns", seconds * 1e9);
}

std::string valueText(Unit unit, double value) {
    switch (unit) {
        case Unit::seconds:
            return secondsText(value);
        case Unit::kilobytes:
            // From units of 1,024 bytes to megabytes of 1,000,000: 15,625 gives 16.0 MB.
            return formatted("%.1f MB", value * 1024 / 1e6);
        case Unit::percent:
            return formatted("%.2f %%", value);
        case Unit::bytesPerMessage:
            return formatted("%.1f B/msg", value);
    }
    // Reached only by a value outside the enumerators, as each case returns.
    return {};
}

std::string targetText(const FigureRow& row) {
    if (row.goal == Goal::none) return {};
    if (row.goal == Goal::ratioAtMost) return formatted("<= %gx", row.limit);
    if (row.unit == Unit::kilobytes) return formatted("<= %.0f MB", row.limit * 1024 / 1e6);
    return "<= " + valueText(row.unit, row.limit);
}

// Pairs the program and the floor of the same repetition and leaves out pairs whose floor is 0.
// Without a pair the result is not a number. figureLine() shows that as "-", and because it fails
// any comparison, a judged ratio without a floor counts as missed.
double medianRatio(const Samples& samples) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < samples.program.size() && i < samples.floor.size(); ++i) {
        if (samples.floor[i] > 0) ratios.push_back(samples.program[i] / samples.floor[i]);
    }
    return ratios.empty() ? std::nan("") : median(std::move(ratios));
}

double judgedValue(const FigureRow& row, const Samples& samples) {
    return row.goal == Goal::ratioAtMost ? medianRatio(samples) : median(samples.program);
}

// Sizes from judgedFrom up are judged. If even the largest is smaller, it alone is judged, so that
// a quick run on small directories still gives a verdict. With a target from 1,000,000, sizes of
// 10,000 and 100,000 judge just the second, while 1,000,000 and 5,000,000 are both judged. A
// judgedFrom of 0 judges all sizes.
bool isJudged(const Run& run, std::size_t size, const FigureRow& row) {
    if (row.goal == Goal::none) return false;
    const bool largest = size + 1 == run.sizes.size();
    return run.sizes[size] >= row.judgedFrom || (largest && run.sizes.back() < row.judgedFrom);
}

// Expects the figure already as text, in the form the row shows, so that the two cannot differ by
// rounding.
std::string verdict(bool met, const std::string& figure) {
    return met ? "met" : "MISSED (" + figure + ")";
}

// A printed line as finished text. A cell left empty prints as blanks and keeps the columns in
// place. The heading fills these by position, so that the order of the members matters.
struct Line {
    std::string name, messages, program, floor, ratio, preadFloor, perRecord, versus, target,
        result;
};

void printLine(std::ostream& out, const Line& line) {
    std::array<char, 256> text{};
    // The widths are minimums: a longer cell is printed whole and pushes the rest of its line to
    // the right.
    std::snprintf(text.data(), text.size(), "%-22s %10s %10s %10s %7s %11s %10s %6s  %-9s %s",
                  line.name.c_str(), line.messages.c_str(), line.program.c_str(),
                  line.floor.c_str(), line.ratio.c_str(), line.preadFloor.c_str(),
                  line.perRecord.c_str(), line.versus.c_str(), line.target.c_str(),
                  line.result.c_str());
    // An empty result would otherwise leave the padding of the target at the end of the line.
    out << withoutTrailingBlanks(text.data()) << "\n";
}

// The median time over the number of messages: 0.5 s on 1,000,000 messages is 500 ns. The pointer
// to a member chooses the program's times or the floor's, so that both are computed alike.
double perRecord(const Run& run, std::size_t size, const std::vector<double> Samples::*side,
                 Figure figure) {
    return median(run.samples[size].at(figure).*side) / run.sizes[size];
}

// Against the largest directory's time per record.
double perRecordChange(const Run& run, std::size_t size, const std::vector<double> Samples::*side,
                       Figure figure) {
    const std::size_t largest = run.sizes.size() - 1;
    // As a share, with 0 for no change: 500 ns here against 400 ns on the largest is 0.25, shown
    // as +25%.
    return perRecord(run, size, side, figure) / perRecord(run, largest, side, figure) - 1;
}

// A pass that is not flat is set beside its floor: a fixed cost that the floor has too (starting
// a process, the round trip to the terminal) weighs more on a small directory.
std::string flatnessResult(const Run& run, std::size_t size, const FigureRow& row, Line& line) {
    // Fills two cells of the line as it goes and returns just the verdict. The time per record is
    // shown for each size, the largest included.
    line.perRecord = secondsText(perRecord(run, size, &Samples::program, row.figure));
    // The largest is what the others are compared with, so it has no change of its own and no
    // verdict.
    if (size + 1 == run.sizes.size()) return {};
    const double change = perRecordChange(run, size, &Samples::program, row.figure);
    line.versus = formatted("%+.0f%%", change * 100);
    if (run.sizes[size] < flatFrom) return {};
    // The sign does not count: a directory 25% cheaper per record than the largest misses as well,
    // since the time then grows faster than the records.
    if (std::fabs(change) <= flatness) return "flat";
    const double floorChange = perRecordChange(run, size, &Samples::floor, row.figure);
    // If the program is at +40% and the floor at +35%, most of the change is the machine's and not
    // the pass's.
    return formatted("MISSED (floor %+.0f%%)", floorChange * 100);
}

// Builds the line for one figure at one size. The program's median is needed; the floor, the pread
// floor and the ratio may be missing and then show "-" or a blank.
Line figureLine(const Run& run, std::size_t size, const FigureRow& row) {
    const Samples& samples = run.samples[size].at(row.figure);
    Line line;
    // The name stands at the first size alone, so that the lines below it read as one group.
    line.name = size == 0 ? row.name : "";
    line.messages = countText(run.sizes[size]);
    line.program = valueText(row.unit, median(samples.program));
    line.floor = samples.floor.empty() ? "-" : valueText(row.unit, median(samples.floor));
    line.preadFloor =
        samples.preadFloor.empty() ? "" : valueText(row.unit, median(samples.preadFloor));
    const double ratio = medianRatio(samples);
    line.ratio = std::isnan(ratio) ? "-" : formatted("%.2fx", ratio);
    std::vector<std::string> results;
    // A pass can earn two verdicts, one for flatness and one for its target. They are joined
    // further down, as in "flat, met".
    if (row.pass) {
        const std::string flat = flatnessResult(run, size, row, line);
        if (!flat.empty()) results.push_back(flat);
    }
    // A size that is not judged shows no target either, so that a blank is not taken for a
    // forgotten verdict.
    if (isJudged(run, size, row)) {
        line.target = targetText(row);
        const double value = judgedValue(row, samples);
        // The text from the line itself, so that a miss repeats exactly what its column shows.
        const std::string figure = row.goal == Goal::ratioAtMost ? line.ratio : line.program;
        results.push_back(verdict(value <= row.limit, figure));
    }
    for (const std::string& result : results) {
        line.result += (line.result.empty() ? "" : ", ") + result;
    }
    return line;
}

// ---- The bytes sent to the terminal.

struct BytesRow {
    // Points at one field of TerminalBytes, so that one function prints all six rows.
    const char* name;
    long TerminalBytes::*bytes;
    long limit;         // 0: no target
    bool answeredOnly;  // judged only where the terminal answers what its background is
};

// The rows with a limit of 0 are shown for comparison and get neither target nor verdict.
constexpr std::array<BytesRow, 6> bytesRows{{
    {"start-up", &TerminalBytes::startUp, answeredStartUpLimit, true},
    {"F1", &TerminalBytes::analysis, 0, false},
    {"F2, first page", &TerminalBytes::firstPage, 0, false},
    {"F2, a page", &TerminalBytes::page, 0, false},
    {"browser step", &TerminalBytes::step, stepBytesLimit, false},
    {"exit screen", &TerminalBytes::exitScreen, 0, false},
}};

std::string kindName(const Run& run, std::size_t term) {
    return std::string{run.terminalKinds[term].name};
}

// A kind of terminal answers when the bench has a background text for it; an empty text means that
// the question stays unanswered.
bool answers(const Run& run, std::size_t term) {
    return !run.terminalKinds[term].defaultBackground.empty();
}

std::string bytesText(long bytes) {
    return countText(bytes);
}

// The first two cells are the name and the terminal, the last three the time at 9600 baud, the
// target and the result. What lies between is one column for each directory size: with three sizes
// there are eight cells, and cells 2 to 4 are the sizes. At least five cells are needed.
void printBytesLine(std::ostream& out, const std::vector<std::string>& cells) {
    std::string line = formatted("%-24s", cells[0].c_str()) + formatted("%-21s", cells[1].c_str());
    for (std::size_t i = 2; i + 3 < cells.size(); ++i) line += formatted("%11s", cells[i].c_str());
    line += formatted("  %9s", cells[cells.size() - 3].c_str());
    line += formatted("  %-10s", cells[cells.size() - 2].c_str());
    line += cells.back();
    out << withoutTrailingBlanks(line) << "\n";
}

// Must give as many cells as the rows do, two before the sizes and three after them, or the
// columns shift.
std::vector<std::string> bytesHeading(const Run& run) {
    std::vector<std::string> cells{"bytes to the terminal", "TERM"};
    for (const int size : run.sizes) cells.push_back(countText(size));
    cells.push_back("at 9600 Bd");
    cells.push_back("target");
    cells.push_back("result");
    return cells;
}

// One row for one kind of terminal over all the sizes. The verdict goes by the largest count of
// any size, while the time at 9600 baud is that of the largest directory, so the two can rest on
// different columns.
void printBytesRow(std::ostream& out, const Run& run, const BytesRow& row, std::size_t term) {
    std::vector<std::string> cells{term == 0 ? row.name : "", kindName(run, term)};
    long most = 0;
    for (std::size_t size = 0; size < run.sizes.size(); ++size) {
        const long bytes = run.terminalBytes[size][term].*row.bytes;
        most = std::max(most, bytes);
        cells.push_back(bytesText(bytes));
    }
    const long largest = run.terminalBytes.back()[term].*row.bytes;
    // 480 bytes at 960 a second are 0.50 s.
    cells.push_back(formatted("%.2f s", static_cast<double>(largest) / bytesPerSecondAt9600));
    // Needs a limit, and for a row marked answeredOnly also a terminal that tells its background.
    const bool judged = row.limit > 0 && (answers(run, term) || !row.answeredOnly);
    cells.push_back(judged ? "<= " + bytesText(row.limit) : "");
    cells.push_back(judged ? verdict(most <= row.limit, bytesText(most)) : "");
    printBytesLine(out, cells);
}

// A negative rate means that the pass was too short to measure. The highest rate starts at -1 and
// stays there when no size was measured, and the row then says so instead of giving a verdict.
void printPassRate(std::ostream& out, const Run& run, std::size_t term) {
    std::vector<std::string> cells{term == 0 ? "F1 pass, bytes a second" : "", kindName(run, term)};
    double most = -1;
    for (std::size_t size = 0; size < run.sizes.size(); ++size) {
        const double rate = run.terminalBytes[size][term].passBytesPerSecond;
        most = std::max(most, rate);
        cells.push_back(rate < 0 ? "-" : formatted("%.0f", rate));
    }
    // The share of the line's capacity: 480 bytes a second are 50% of it.
    cells.push_back(most < 0 ? "" : formatted("%.0f%% of it", 100 * most / bytesPerSecondAt9600));
    cells.push_back(formatted("<= %.0f", passRateLimit));
    if (most < 0) {
        cells.push_back("not measured: every pass too short");
    } else {
        cells.push_back(verdict(most <= passRateLimit, formatted("%.0f", most)));
    }
    printBytesLine(out, cells);
}

std::string rateVerdict(double rate) {
    if (rate < 0) return "not measured: the pass too short";
    return verdict(rate <= passRateLimit, formatted("%.0f", rate));
}

// The sparse file is not one of the run's sizes and has no column. Its number of messages stands
// in the name, and its figure goes under the last size. The rows of bytes come first for all the
// terminals, then the rates, so that each group needs its name once.
void printSparseStartUp(std::ostream& out, const Run& run) {
    for (std::size_t term = 0; term < run.terminalKinds.size(); ++term) {
        const long bytes = run.sparseStartUp[term].bytes;
        std::vector<std::string> cells{
            term == 0 ? "start-up, " + countText(run.sparseMessages) : "", kindName(run, term)};
        for (std::size_t size = 0; size < run.sizes.size(); ++size) cells.push_back("");
        // Overwrites the last of the blank cells just added, so the run must have at least one
        // size; otherwise the terminal's name would be lost.
        cells.back() = bytesText(bytes);
        cells.push_back(formatted("%.2f s", static_cast<double>(bytes) / bytesPerSecondAt9600));
        cells.push_back("<= " + bytesText(sparseStartUpLimit));
        cells.push_back(verdict(bytes <= sparseStartUpLimit, bytesText(bytes)));
        printBytesLine(out, cells);
    }
    for (std::size_t term = 0; term < run.terminalKinds.size(); ++term) {
        const double rate = run.sparseStartUp[term].passBytesPerSecond;
        std::vector<std::string> cells{term == 0 ? "its pass, bytes/second" : "",
                                       kindName(run, term)};
        for (std::size_t size = 0; size < run.sizes.size(); ++size) cells.push_back("");
        cells.back() = rate < 0 ? "-" : formatted("%.0f", rate);
        cells.push_back(rate < 0 ? ""
                                 : formatted("%.0f%% of it", 100 * rate / bytesPerSecondAt9600));
        cells.push_back(formatted("<= %.0f", passRateLimit));
        cells.push_back(rateVerdict(rate));
        printBytesLine(out, cells);
    }
}

void printBytes(std::ostream& out, const Run& run) {
    out << "\n";
    printBytesLine(out, bytesHeading(run));
    // The rows are the outer loop, so that the kinds of terminal stand below each other for the
    // same action.
    for (const BytesRow& row : bytesRows) {
        for (std::size_t term = 0; term < run.terminalKinds.size(); ++term) {
            printBytesRow(out, run, row, term);
        }
    }
    for (std::size_t term = 0; term < run.terminalKinds.size(); ++term)
        printPassRate(out, run, term);
    printSparseStartUp(out, run);
}

// The states are kept in the order of the sizes, one for each.
void printCacheStates(std::ostream& out, const Run& run) {
    for (std::size_t size = 0; size < run.sizes.size(); ++size) {
        out << (size == 0 ? "page cache: " : "            ") << countText(run.sizes[size])
            << " messages: " << describeCacheState(run.cacheStates[size]) << "\n";
    }
}

void printHeading(std::ostream& out, const Run& run, const Machine& machine) {
    out << "VESK benchmark: " << run.repetitions << " interleaved repetition"
        << (run.repetitions == 1 ? "" : "s") << ", every figure a median\n"
        << "command:   " << run.command << "\n"
        << "processor: " << machine.processor << "\n"
        << "memory:    " << machine.memory << "\n"
        << "system:    " << machine.system << "\n"
        << "tools:     " << machine.tools << "\n"
        << "load:      " << run.loadAtStart << " at the start, " << loadAverages()
        << " at the end\n";
    printCacheStates(out, run);
    out << "\n";
    // Goes through printLine() like the figures, so that the heading and the columns keep the same
    // widths.
    printLine(out, {"figure", "messages", "program", "floor", "ratio", "pread floor", "per record",
                    "change", "target", "result"});
}

// Returns what follows the start on the first line that begins with it. A file that cannot be
// opened and a line that is not there both give an empty text.
std::string firstLineWith(const char* file, std::string_view start) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(start)) return line.substr(start.size());
    }
    return {};
}

#ifdef NDEBUG
constexpr const char* buildKind = " (optimised build)";
#else
constexpr const char* buildKind = " (DEBUG BUILD: figures not representative)";
#endif

// Clang defines __GNUC__ as well, so it has to be asked for first. The version macros are string
// literals, which the compiler joins to the name before them.
std::string compilerName() {
#if defined(__clang__)
    return "clang++ " __clang_version__;
#elif defined(__GNUC__)
    return "g++ " __VERSION__;
#else
    return "an unknown compiler";
#endif
}

}  // namespace

Machine describeMachine() {
    Machine machine;
    // The start holds the tab that /proc/cpuinfo puts before the colon; without it nothing would
    // match.
    std::string model = firstLineWith("/proc/cpuinfo", "model name\t: ");
    machine.processor =
        model + ", " + std::to_string(std::thread::hardware_concurrency()) + " hardware threads";
    const std::string total = firstLineWith("/proc/meminfo", "MemTotal:");
    // The system gives the total in kilobytes, so two divisions by 1,024 lead to GiB: 16,384,000
    // gives 15.6. std::stod skips the blanks before the number and stops at the unit, but throws
    // on an empty text, hence the "0".
    machine.memory = formatted("%.1f GiB", std::stod(total.empty() ? "0" : total) / 1024 / 1024);
    utsname names{};
    ::uname(&names);
    std::string release = firstLineWith("/etc/os-release", "PRETTY_NAME=");
    // The value is usually quoted in that file. The length is checked first, so that a lone
    // quotation mark is not cut twice.
    if (release.size() >= 2 && release.front() == '"')
        release = release.substr(1, release.size() - 2);
    machine.system = std::string{names.sysname} + " " + names.release + ", " + release;
    const char* locale = std::getenv("LC_ALL");
    // LC_ALL goes before LANG, and an empty LC_ALL counts as unset. The locale is part of the
    // report because the order in which sort compares text, and so its speed, depends on it.
    if (locale == nullptr || *locale == '\0') locale = std::getenv("LANG");
    // A tool that cannot be run gives an empty text, so that the heading is still printed without
    // it.
    machine.tools = compilerName() + buildKind + ", " + firstLineOf({"tmux", "-V"}) + ", " +
                    firstLineOf({"sort", "--version"}) + ", locale " +
                    (locale != nullptr ? locale : "POSIX");
    return machine;
}

// The averages over one, five and fifteen minutes, kept as text so that they appear with the
// digits the system gives. The fields behind them are left unread.
std::string loadAverages() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The memory a different text takes in a count, beyond a count of one text.
constexpr double textMemoryLimit = 64;

// Judges what a text costs beyond the bytes of its codes: 100.0 bytes a text with 40 for the codes
// leave 60.0, within the 64. Nothing is printed, not even the heading, when this was not measured.
void printTextMemory(std::ostream& out, const Run& run) {
    if (run.textMemory.empty()) return;
    out << "\nmemory a text            texts       codes   bytes a text  beyond its codes  target"
           "   result\n";
    for (const TextMemory& memory : run.textMemory) {
        const double beyond = memory.bytesPerText - memory.codes;
        out << withoutTrailingBlanks(
                   formatted("%-20s %10s %11d %14.1f %17.1f  <= %.0f    %s", memory.field.c_str(),
                             countText(memory.texts).c_str(), memory.codes, memory.bytesPerText,
                             beyond, textMemoryLimit,
                             verdict(beyond <= textMemoryLimit, formatted("%.1f", beyond)).c_str()))
            << "\n";
    }
}

// ---- Each mode on all, one and two processors.

void printModeLine(std::ostream& out, const std::array<std::string, 8>& cells) {
    // Takes exactly eight cells: the name, the messages, the floor, three ratios, the target and
    // the result.
    std::array<char, 256> text{};
    std::snprintf(text.data(), text.size(), "%-22s %10s %10s %7s %7s %7s  %-15s %s",
                  cells[0].c_str(), cells[1].c_str(), cells[2].c_str(), cells[3].c_str(),
                  cells[4].c_str(), cells[5].c_str(), cells[6].c_str(), cells[7].c_str());
    out << withoutTrailingBlanks(text.data()) << "\n";
}

// A limit of 0 or less means no target for that set of processors, and the set is left out: limits
// of 2, 0 and 3 give two parts, with 2x and 3x.
std::string modeTarget(const ModeRow& row) {
    std::string target;
    for (std::size_t set = 0; set < processorSets; ++set) {
        if (row.limits[set] <= 0) continue;
        if (!target.empty()) target += ' ';
        target += processorSetNames[set];
        target += ' ';
        target += formatted("%.3gx", row.limits[set]);
    }
    return target;
}

// One verdict for all the sets that have a limit. Those over it are listed with their ratios; the
// others go unnamed. Without a limit at all the cell stays empty.
std::string modeResult(const ModeRow& row, const std::array<double, processorSets>& ratios) {
    std::string missed;
    bool any = false;
    for (std::size_t set = 0; set < processorSets; ++set) {
        if (row.limits[set] <= 0) continue;
        any = true;
        if (ratios[set] <= row.limits[set]) continue;
        missed += (missed.empty() ? "" : ", ") + std::string{processorSetNames[set]} + " " +
                  formatted("%.2fx", ratios[set]);
    }
    if (!any) return {};
    return missed.empty() ? "met" : "MISSED (" + missed + ")";
}

// The same rule as isJudged(), with one million for all the modes.
bool modeJudged(const Run& run, std::size_t size) {
    return run.sizes[size] >= million ||
           (size + 1 == run.sizes.size() && run.sizes.back() < million);
}

void printModes(std::ostream& out, const Run& run) {
    out << "\n";
    printModeLine(out, {"each mode, ratios", "messages", "floor, all", "all", "one", "two",
                        "target", "result"});
    for (std::size_t row = 0; row < modeRows.size(); ++row) {
        for (std::size_t size = 0; size < run.sizes.size(); ++size) {
            const auto& sets = run.modeSamples[size][row];
            std::array<double, processorSets> ratios{};
            std::array<std::string, 8> cells{size == 0 ? std::string{modeRows[row].name} : "",
                                             countText(run.sizes[size]),
                                             secondsText(median(sets[0].floor))};
            for (std::size_t set = 0; set < processorSets; ++set) {
                // Each set has a floor run on its own processors, so the ratios for fewer
                // processors cannot be worked out from the floor column of the line.
                ratios[set] = medianRatio(sets[set]);
                // The sets fill cells 3 to 5, right before the target in cell 6. A fourth set
                // would need a wider line and new places for the last two cells.
                cells[3 + set] = formatted("%.2fx", ratios[set]);
            }
            if (modeJudged(run, size)) {
                cells[6] = modeTarget(modeRows[row]);
                cells[7] = modeResult(modeRows[row], ratios);
            }
            printModeLine(out, cells);
        }
    }
}

// Whether the run measured the row at all (vesk-bench --follow-only measures only the follow's).
bool measured(const Run& run, const FigureRow& row) {
    // One size with samples of the program is enough for the row to be printed.
    return std::any_of(run.samples.begin(), run.samples.end(), [&row](const SizeSamples& size) {
        return !size.at(row.figure).program.empty();
    });
}

// Prints the parts in a fixed order, from the heading to the notes, and leaves out what the run
// did not measure. The run must hold at least one size, as the first one is looked at directly.
void printReport(std::ostream& out, const Run& run, const Machine& machine) {
    printHeading(out, run, machine);
    for (const FigureRow& row : figureRows) {
        if (row.terminal && !run.terminal) continue;
        // When just the counts were asked for, the first directory decides whether a row appears.
        if (run.countsOnly && run.samples.front().at(row.figure).program.empty()) continue;
        if (!measured(run, row)) continue;
        for (std::size_t size = 0; size < run.sizes.size(); ++size) {
            printLine(out, figureLine(run, size, row));
        }
    }
    // The first floor of the first mode stands for the whole table: when it has no samples, the
    // modes were not run. The check for an empty list has to come first, before the list is
    // indexed.
    const bool modesMeasured = !run.modeSamples.empty() && !run.modeSamples[0][0][0].floor.empty();
    if (!run.countsOnly && modesMeasured) printModes(out, run);
    printTextMemory(out, run);
    if (run.terminal) printBytes(out, run);
    out << "\n" << floorNotes;
}

}  // namespace vesk::bench
