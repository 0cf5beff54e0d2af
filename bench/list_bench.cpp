/*
 * Drives the program through a fixed script of keys on a headless console and turns the gaps
 * between keys into figures for the F4 list. The console notes the moment when the program asks
 * for a key and the moment when it gets one, so a phase runs from one key's answer to the next
 * request. Memory is read from /proc/self and the run changes the current directory, so the
 * benchmark starts it as a child process and reads the figures back from one printed line. The
 * report then sets the collected runs beside their block floors and prints tables with verdicts.
 */
#include "list_bench.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "directory/message_directory.hpp"
#include "figures.hpp"
#include "headless/headless_console.hpp"
#include "processes.hpp"
#include "program/program.hpp"
#include "sample_records.hpp"

namespace vesk::bench {

namespace {

// The waits of one run, in order.
enum Wait : std::size_t {
    // A wait's number is also the index in keyScript() of the key that answers it: F4 answers wait
    // 0 and leads to wait 1, the six s lead to waits 2 to 7, S to wait 8. A key added to the
    // script or taken out of it moves all the waits after it, so both must change together.
    mainAtStart,
    listOpen,
    firstOrder,  // then the other orders, one a wait
    reversedOrder = firstOrder + listOrders,
    fileOrder,
    changed,
    narrowPrompt,
    // The prompt takes the six characters of "to ALL" and Enter, one key a wait: waits 11 to 17,
    // so that the narrowed list is wait 18.
    narrowed = narrowPrompt + 7,
    unnarrowed,
    numberOrder,
    dateOrder,
    newestFirst,
    sortedChanged,
    mainAtEnd,
};

// Time ratios are judged from this many messages, memory per message from five times as many.
constexpr int million = 1000000;

// Counts the time of all the process's threads, so that a phase can use more processor seconds
// than it lasts.
double processorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Seconds and nanoseconds joined: 2 s and 500,000,000 ns give 2.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The field is passed with its colon, as "VmRSS:". The number after it is padded with blanks,
// which std::stol skips, and it stops at the unit behind the digits. Without such a line the
// result is 0.
long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) return std::stol(line.substr(std::string_view{field}.size()));
    }
    return 0;
}

// Notes when the program starts to wait and when it has its key, and acts at two waits: the base
// of memory at the main screen, and a message appended at the list before its key.
struct ListConsole : HeadlessConsole {
    using HeadlessConsole::HeadlessConsole;

    // The order keeps the bench's own work out of the phases. The request is noted first, then
    // come the status row, the memory readings and the appended records, and the answer is noted
    // last. What happens between the two notes belongs to no phase, as a phase starts at an answer
    // and ends at a request.
    std::string waitKey() override {
        const std::size_t wait = called.size();
        called.push_back(Clock::now());
        calledProcessor.push_back(processorSeconds());
        statusRows.push_back(rowText(lastScreen(), statusRow));
        if (wait == mainAtStart) takeBase();
        if (wait == mainAtEnd) peakKilobytes = statusKilobytes("VmHWM:");
        // The record is in the file before the key is handed over, so the phase that starts with
        // this key covers showing the message but not writing it.
        if (wait == fileOrder && change) appendMessage(2000000000, 1700000000);
        // The later date, 2000000000 against 1700000000 for the first record, goes with the list
        // standing newest first. Both numbers and both dates fit in 32 signed bits.
        if (wait == newestFirst && change) appendMessage(2000000001, 2000000000);
        std::string key = HeadlessConsole::waitKey();
        answered.push_back(Clock::now());
        answeredProcessor.push_back(processorSeconds());
        return key;
    }

    // The peak is set to what is resident now, which is the base.
    void takeBase() {
        // The temporary stream is flushed and closed at the end of this statement, so that the
        // peak is reset before the next line reads the resident size.
        std::ofstream("/proc/self/clear_refs") << "5";
        baseKilobytes = statusKilobytes("VmRSS:");
    }

    // The first length is the one the file is cut back to.
    void appendMessage(std::int32_t number, std::int32_t date) {
        // Only the first append sets the length. Taken again at the second, it would include the
        // first record, and that record would stay in the file after the run.
        if (lengthBefore == 0) lengthBefore = std::filesystem::file_size(directoryFileName);
        MessageRecord record = samples::message('B', 'N', "ALL");
        record.number = number;
        record.date = date;
        samples::appendRecords(directoryFileName, {record});
    }

    bool change = false;
    // 0 means that nothing was appended, and Restore then leaves the file alone.
    std::uintmax_t lengthBefore = 0;
    long baseKilobytes = 0;
    long peakKilobytes = 0;
    // Indexed by wait, like the three vectors of processor times and status rows. The answered
    // ones are an entry short while a key is awaited.
    std::vector<Clock::time_point> called, answered;
    std::vector<double> calledProcessor, answeredProcessor;
    std::vector<std::string> statusRows;
};

// One key for each wait, 25 in all. The last Escape answers the main screen and has no wait after
// it.
std::vector<std::string> keyScript() {
    std::vector<std::string> keys{extendedKey(scanCode::f4)};
    // Each s moves to the next order, so that listOrders of them pass through all the sort orders,
    // and the s after S comes back to the file's order.
    keys.insert(keys.end(), listOrders, key('s'));
    keys.push_back(key('S'));
    keys.push_back(key('s'));
    keys.push_back(key('x'));  // nothing: the change comes meanwhile
    keys.push_back(key('f'));
    for (char c : std::string_view{"to ALL"}) keys.push_back(key(c));
    keys.push_back("\r");
    // The narrowing dropped, the date's order the other way, and another message meanwhile.
    for (const char c : std::string_view{"FssS"}) keys.push_back(key(c));
    keys.push_back(key('x'));
    keys.push_back(escape);
    keys.push_back(escape);
    return keys;
}

// From the key before the wait to the wait itself: for listOpen, from the answer at wait 0 to the
// request at wait 1. The wait must be at least 1. A run that ended early makes at() throw instead
// of giving a wrong figure.
double phaseSeconds(const ListConsole& console, std::size_t wait) {
    return secondsBetween(console.answered.at(wait - 1), console.called.at(wait));
}

// Guards the figures against a run that went astray: a key that did something else would still
// give a time, but the status row would lack the mark. A wait that was not reached fails in the
// same way.
void expectStatus(const ListConsole& console, std::size_t wait, std::string_view mark) {
    if (wait < console.statusRows.size() &&
        console.statusRows[wait].find(mark) != std::string::npos) {
        return;
    }
    throw std::runtime_error("list run: the status bar at wait " + std::to_string(wait) +
                             " lacks '" + std::string{mark} + "'");
}

// The appended record cut off again, on every way out.
struct Restore {
    // A reference, since the length is set during the run, after this object is made.
    const ListConsole& console;
    ~Restore() {
        if (console.lengthBefore == 0) return;
        // The error is taken as a code, because a destructor that throws while another exception
        // is on its way would end the process.
        std::error_code ignored;
        std::filesystem::resize_file(directoryFileName, console.lengthBefore, ignored);
    }
};

}  // namespace

ListPhases timeListPhases(bool change) {
    ListConsole console(keyScript());
    console.keepFrames(false);
    console.change = change;
    ProgramEnd end;
    {
        // The inner block ends before the checks below, so that the file has its old length again
        // whether the program returned, threw or ended with an error.
        const Restore restore{console};
        end = runProgram(console);
    }
    if (end.status != 0) throw std::runtime_error("list run ended with " + end.report);
    expectStatus(console, listOpen, "by file");
    // The \x19 behind the order's name tells a reversed order from the plain one. The last check,
    // at mainAtEnd, also shows that all the waits used below were reached.
    expectStatus(console, reversedOrder, "by size\x19");
    expectStatus(console, narrowed, "to ALL");
    expectStatus(console, sortedChanged, "by date\x19");
    expectStatus(console, mainAtEnd, mainMenuMark);
    ListPhases phases;
    phases.open = phaseSeconds(console, listOpen);
    for (std::size_t i = 0; i < listOrders; ++i) {
        phases.orders[i] = phaseSeconds(console, firstOrder + i);
    }
    phases.reversed = phaseSeconds(console, reversedOrder);
    phases.narrowed = phaseSeconds(console, narrowed);
    phases.changeSeconds = phaseSeconds(console, changed);
    // Same bounds as the wall time, but on the processor's clock. Without the change asked for,
    // these phases still exist and hold the cost of a key that changes nothing.
    phases.changeProcessor =
        console.calledProcessor.at(changed) - console.answeredProcessor.at(changed - 1);
    phases.sortedChangeSeconds = phaseSeconds(console, sortedChanged);
    phases.sortedChangeProcessor =
        console.calledProcessor.at(sortedChanged) - console.answeredProcessor.at(sortedChanged - 1);
    phases.baseKilobytes = console.baseKilobytes;
    phases.peakKilobytes = console.peakKilobytes;
    return phases;
}

// The directory change holds for the whole process, and the console appends to and cuts the file
// by its bare name, so it must come before the run.
int printListPhases(const std::filesystem::path& directory, bool change) {
    std::filesystem::current_path(directory);
    const ListPhases p = timeListPhases(change);
    // Fifteen numbers after the word "list", in the order in which listPhasesInChild() reads them.
    // A figure added here must be added there at the same place.
    std::cout << "list " << p.open;
    for (const double order : p.orders) std::cout << " " << order;
    std::cout << " " << p.reversed << " " << p.narrowed << " " << p.changeSeconds << " "
              << p.changeProcessor << " " << p.baseKilobytes << " " << p.peakKilobytes << " "
              << p.sortedChangeSeconds << " " << p.sortedChangeProcessor << "\n";
    return 0;
}

// The child is started where the benchmark stands, so that a relative directory still leads to the
// same place, and it changes into it by itself.
ListPhases listPhasesInChild(const std::filesystem::path& directory, bool change) {
    std::vector<std::string> arguments{VESK_BENCH_BINARY, "--list-phases", directory.string()};
    if (change) arguments.push_back("--change");
    const ChildRun run = runChild(arguments, {});
    // Output and errors arrive in one text, so the line is looked for instead of being taken from
    // the start. The 5 further down is the length of "list ".
    const std::size_t at = run.output.find("list ");
    if (run.status != 0 || at == std::string::npos) {
        throw std::runtime_error("the list's run failed: " + run.output);
    }
    std::istringstream numbers(run.output.substr(at + 5));
    ListPhases p;
    numbers >> p.open;
    for (double& order : p.orders) numbers >> order;
    numbers >> p.reversed >> p.narrowed >> p.changeSeconds >> p.changeProcessor >>
        p.baseKilobytes >> p.peakKilobytes >> p.sortedChangeSeconds >> p.sortedChangeProcessor;
    return p;
}

namespace {

// ---- The report.

constexpr std::array<const char*, listOrders> orderNames{"number", "date",  "From",
                                                         "To",     "@ BBS", "size"};

// At most 159 characters, the rest is cut off. Strings must come as c_str(), since a std::string
// cannot go through C's variable arguments.
template <typename... Values>
std::string formatted(const char* format, Values... values) {
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(), format, values...);
    return text.data();
}

// Empty for a row that is shown without being judged.
std::string verdict(bool judged, bool met, const std::string& figure) {
    if (!judged) return "";
    return met ? "met" : "MISSED (" + figure + ")";
}

// Run i is divided by the floor measured beside it, so that both saw the machine in a similar
// state. A floor of 0 gives no ratio.
std::vector<double> ratios(const ListSize& size, double ListPhases::*phase) {
    std::vector<double> values;
    for (std::size_t i = 0; i < size.runs.size() && i < size.floors.size(); ++i) {
        if (size.floors[i] > 0) values.push_back(size.runs[i].*phase / size.floors[i]);
    }
    return values;
}

// The ratios are kept apart from the program's times, because runs without a usable floor are
// missing from them.
struct TimeRow {
    std::string name;
    std::vector<double> program;
    std::vector<double> ratios;
    double limit;
};

void printTimeRow(std::ostream& out, const ListSize& size, const TimeRow& row, bool judged) {
    // The median of the ratios, not the ratio of the medians shown beside it. Times of 10, 20 and
    // 60 ms on floors of 10, 5 and 20 ms give ratios of 1, 4 and 3: the row shows 20 ms, 10 ms and
    // 3x, not 2x.
    const double ratio = median(row.ratios);
    out << formatted("%-26s %10s %9.1f ms %9.1f ms %7.2fx  <= %.1fx  %s\n", row.name.c_str(),
                     countText(size.messages).c_str(), median(row.program) * 1e3,
                     median(size.floors) * 1e3, ratio, row.limit,
                     verdict(judged, ratio <= row.limit, formatted("%.2fx", ratio)).c_str());
}

std::vector<TimeRow> timeRows(const ListSize& size) {
    std::vector<TimeRow> rows;
    // Takes the phase as a pointer to a member, so that the same lines collect both the times and
    // the ratios of any plain field.
    const auto add = [&](std::string name, double ListPhases::*phase, double limit) {
        std::vector<double> program;
        for (const ListPhases& run : size.runs) program.push_back(run.*phase);
        rows.push_back({std::move(name), program, ratios(size, phase), limit});
    };
    add("open, file's order", &ListPhases::open, 2);
    for (std::size_t i = 0; i < listOrders; ++i) {
        // One element of the orders array cannot be named by a pointer to a member, so add() does
        // not serve here and the loop pairs runs and floors itself.
        std::vector<double> program, ratio;
        for (std::size_t r = 0; r < size.runs.size(); ++r) {
            program.push_back(size.runs[r].orders[i]);
            if (r < size.floors.size() && size.floors[r] > 0) {
                ratio.push_back(size.runs[r].orders[i] / size.floors[r]);
            }
        }
        rows.push_back({std::string{"order by "} + orderNames[i], program, ratio, 4});
    }
    add("size reversed", &ListPhases::reversed, 4);
    add("narrowed to ALL", &ListPhases::narrowed, 2);
    if (size.change) {
        // Processor time is set against the floor here. The wall time of the same phase has a
        // fixed limit of its own in printWallRow().
        add("appended shown, processor", &ListPhases::changeProcessor, 1.5);
        add("appended, newest 1st, CPU", &ListPhases::sortedChangeProcessor, 1.5);
    }
    return rows;
}

// Judged at every size against one second, with no floor: the two empty cells keep the columns in
// line with the other rows.
void printWallRow(std::ostream& out, const ListSize& size, const char* name,
                  double ListPhases::*phase) {
    std::vector<double> shown;
    for (const ListPhases& run : size.runs) shown.push_back(run.*phase);
    const double seconds = median(shown);
    out << formatted("%-26s %10s %9.1f ms %12s %8s  <= 1 s   %s\n", name,
                     countText(size.messages).c_str(), seconds * 1e3, "", "",
                     verdict(true, seconds <= 1, formatted("%.2f s", seconds)).c_str());
}

void printTimes(std::ostream& out, const std::vector<ListSize>& sizes) {
    out << formatted("%-26s %10s %12s %12s %8s  %-7s %s\n", "F4 list, headless", "messages",
                     "program", "block floor", "ratio", "target", "result");
    for (const ListSize& size : sizes) {
        for (const TimeRow& row : timeRows(size)) {
            printTimeRow(out, size, row, size.messages >= million);
        }
        if (!size.change) continue;
        printWallRow(out, size, "appended shown, wall", &ListPhases::changeSeconds);
        printWallRow(out, size, "appended, newest 1st, wall", &ListPhases::sortedChangeSeconds);
    }
}

void printMemory(std::ostream& out, const std::vector<ListSize>& sizes) {
    out << formatted("\n%-26s %10s %12s %12s %14s  %-9s %s\n", "F4 list, memory", "messages",
                     "base", "peak", "beyond, a msg", "target", "result");
    for (const ListSize& size : sizes) {
        std::vector<double> base, peak;
        for (const ListPhases& run : size.runs) {
            base.push_back(static_cast<double>(run.baseKilobytes));
            peak.push_back(static_cast<double>(run.peakKilobytes));
        }
        // Kilobytes of 1,024 bytes, spread over the messages: 8,000 at the base and 108,000 at the
        // peak on 5,000,000 messages are 102,400,000 / 5,000,000 = 20.5 bytes a message, within
        // the 24.
        const double perMessage = (median(peak) - median(base)) * 1024 / size.messages;
        out << formatted(
            "%-26s %10s %9.1f MB %9.1f MB %11.1f B  <= 24 B   %s\n", "",
            countText(size.messages).c_str(), median(base) * 1024 / 1e6, median(peak) * 1024 / 1e6,
            perMessage,
            verdict(size.messages >= 5 * million, perMessage <= 24, formatted("%.1f B", perMessage))
                .c_str());
    }
}

// The pointer to a member lets one loop print all three kinds of bytes.
struct BytesLimit {
    const char* name;
    long ListBytes::*bytes;
    long limit;
};

constexpr std::array<BytesLimit, 3> bytesLimits{{
    {"row step", &ListBytes::rowStep, 300},
    {"step that scrolls", &ListBytes::scrollStep, 300},
    {"page", &ListBytes::page, 2500},
}};

// The targets are for xterm-256color and tmux-256color; the other kinds are shown beside them.
bool judgedTerminal(const std::string& name) {
    return name == "xterm-256color" || name == "tmux-256color";
}

void printBytes(std::ostream& out, const std::vector<ListSize>& sizes,
                const std::vector<std::string>& terminalNames) {
    out << formatted("\n%-26s %-22s %10s %10s  %-8s %s\n", "F4 list, bytes", "terminal", "messages",
                     "bytes", "target", "result");
    for (const BytesLimit& limit : bytesLimits) {
        for (const ListSize& size : sizes) {
            // Entry t of the bytes belongs to name t, and the shorter of the two lists ends the
            // loop.
            for (std::size_t t = 0; t < size.bytes.size() && t < terminalNames.size(); ++t) {
                const long bytes = size.bytes[t].*limit.bytes;
                out << formatted("%-26s %-22s %10s %10ld  <= %-5ld %s\n", limit.name,
                                 terminalNames[t].c_str(), countText(size.messages).c_str(), bytes,
                                 limit.limit,
                                 verdict(judgedTerminal(terminalNames[t]), bytes <= limit.limit,
                                         std::to_string(bytes))
                                     .c_str());
            }
        }
    }
}

}  // namespace

// Without terminal names no bytes were measured for a kind that could be named, and that table is
// left out.
void printListReport(std::ostream& out, const std::vector<ListSize>& sizes,
                     const std::vector<std::string>& terminalNames) {
    out << "\n";
    printTimes(out, sizes);
    printMemory(out, sizes);
    if (!terminalNames.empty()) printBytes(out, sizes, terminalNames);
}

}  // namespace vesk::bench
