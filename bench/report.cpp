#include "report.hpp"

#include <sys/utsname.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "processes.hpp"

namespace vesk::bench {

namespace {

enum class Unit { seconds, kilobytes, percent };
enum class Goal { ratioAtMost, valueAtMost };

struct FigureRow {
    Figure figure;
    const char* name;
    Unit unit;
    Goal goal;
    double limit;
    bool pass;      // a pass over the directory, whose time per record should not grow with it
    bool terminal;  // measured on the real terminal
};

constexpr std::array<FigureRow, figureCount> figureRows{{
    {startUpHeadless, "start-up, headless", Unit::seconds, Goal::ratioAtMost, 1.15, true, false},
    {analysisHeadless, "F1, headless", Unit::seconds, Goal::ratioAtMost, 1.15, true, false},
    {surveyHeadless, "F2, headless", Unit::seconds, Goal::ratioAtMost, 1.2, true, false},
    {stepHeadless, "browser step, headless", Unit::seconds, Goal::valueAtMost, 0.001, false, false},
    {startUpTerminal, "start-up, terminal", Unit::seconds, Goal::ratioAtMost, 1.3, true, true},
    {analysisTerminal, "F1, terminal", Unit::seconds, Goal::ratioAtMost, 1.3, true, true},
    {surveyTerminal, "F2, terminal", Unit::seconds, Goal::ratioAtMost, 1.2, true, true},
    {stepTerminal, "browser step, terminal", Unit::seconds, Goal::valueAtMost, 0.033, false, true},
    {peakMemory, "peak memory", Unit::kilobytes, Goal::valueAtMost, 24 * 1024, false, true},
    {idleProcessor, "waiting for a key", Unit::percent, Goal::valueAtMost, 1.0, false, true},
}};

constexpr double flatness = 0.15;

constexpr const char* floorNotes =
    "Floors (vesk-floor, one pread(2) of 194 bytes per record and nothing else):\n"
    "  start-up, F1   records 2, 3, ... until the first short read, as the program reads them\n"
    "  F2             records 1 to the last whole one, then the system's sort on a file of the\n"
    "                 same collected lines, run as the program runs it\n"
    "  browser step   one pread of the record shown (headless); in the terminal, a program\n"
    "                 that answers each key with one short line\n"
    "  terminal rows  the floor runs in the same tmux pane and is timed from outside the same\n"
    "                 way, from the key sent to the screen read back\n"
    "  peak memory    the floor's own peak resident set (the program's is the whole process)\n"
    "  waiting        no floor: the processor time the program takes while it waits at the\n"
    "                 main screen, as a share of one core\n"
    "Each figure is the median of the repetitions, each ratio the median of the ratios of the\n"
    "repetitions. \"per record\" is the median time divided by the number of messages; \"change\"\n"
    "compares it with the largest directory's (flat: within 15%), and where it is not flat the\n"
    "floor's own change is shown beside it. Targets are judged at the largest directory.\n";

template <typename... Values>
std::string formatted(const char* format, Values... values) {
    std::array<char, 128> text{};
    std::snprintf(text.data(), text.size(), format, values...);
    return text.data();
}

std::string withSeparators(long value) {
    std::string digits = std::to_string(value);
    for (auto at = static_cast<long>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

// Three significant digits in the unit that suits the value.
std::string secondsText(double seconds) {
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
            return formatted("%.1f MiB", value / 1024);
        case Unit::percent:
            return formatted("%.2f %%", value);
    }
    return {};
}

std::string targetText(const FigureRow& row) {
    if (row.goal == Goal::ratioAtMost) return formatted("<= %.2fx", row.limit);
    return "<= " + valueText(row.unit, row.limit);
}

double medianRatio(const Samples& samples) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < samples.program.size() && i < samples.floor.size(); ++i) {
        if (samples.floor[i] > 0) ratios.push_back(samples.program[i] / samples.floor[i]);
    }
    return ratios.empty() ? std::nan("") : median(std::move(ratios));
}

bool meets(const FigureRow& row, const Samples& samples) {
    const double value =
        row.goal == Goal::ratioAtMost ? medianRatio(samples) : median(samples.program);
    return value <= row.limit;
}

struct Line {
    std::string name, messages, program, floor, ratio, perRecord, versus, target, result;
};

void printLine(std::ostream& out, const Line& line) {
    std::array<char, 256> text{};
    std::snprintf(text.data(), text.size(), "%-23s %10s %11s %11s %7s %11s %7s  %-10s %s",
                  line.name.c_str(), line.messages.c_str(), line.program.c_str(),
                  line.floor.c_str(), line.ratio.c_str(), line.perRecord.c_str(),
                  line.versus.c_str(), line.target.c_str(), line.result.c_str());
    out << withoutTrailingBlanks(text.data()) << "\n";
}

double perRecord(const Run& run, std::size_t size, const std::vector<double> Samples::*side,
                 Figure figure) {
    return median(run.samples[size].at(figure).*side) / run.sizes[size];
}

// Against the largest directory's time per record.
double perRecordChange(const Run& run, std::size_t size, const std::vector<double> Samples::*side,
                       Figure figure) {
    const std::size_t largest = run.sizes.size() - 1;
    return perRecord(run, size, side, figure) / perRecord(run, largest, side, figure) - 1;
}

// A pass that is not flat is set beside its floor: a fixed cost that the floor has too (starting
// a process, the round trip to the terminal) weighs more on a small directory.
void describePass(const Run& run, std::size_t size, const FigureRow& row, Line& line) {
    line.perRecord = secondsText(perRecord(run, size, &Samples::program, row.figure));
    if (size + 1 == run.sizes.size()) return;
    const double change = perRecordChange(run, size, &Samples::program, row.figure);
    line.versus = formatted("%+.0f%%", change * 100);
    if (std::fabs(change) <= flatness) {
        line.result = "flat";
        return;
    }
    const double floorChange = perRecordChange(run, size, &Samples::floor, row.figure);
    line.result = formatted("MISSED (floor %+.0f%%)", floorChange * 100);
}

Line figureLine(const Run& run, std::size_t size, const FigureRow& row) {
    const Samples& samples = run.samples[size].at(row.figure);
    Line line;
    line.name = size == 0 ? row.name : "";
    line.messages = withSeparators(run.sizes[size]);
    line.program = valueText(row.unit, median(samples.program));
    line.floor = samples.floor.empty() ? "-" : valueText(row.unit, median(samples.floor));
    const double ratio = medianRatio(samples);
    line.ratio = std::isnan(ratio) ? "-" : formatted("%.2fx", ratio);
    if (row.pass) describePass(run, size, row, line);
    if (size + 1 == run.sizes.size()) {
        line.target = targetText(row);
        line.result = meets(row, samples) ? "met" : "MISSED";
    }
    return line;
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
        << " at the end\n\n";
    printLine(out, {"figure", "messages", "program", "floor", "ratio", "per record", "change",
                    "target", "result"});
}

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
    std::string model = firstLineWith("/proc/cpuinfo", "model name\t: ");
    machine.processor =
        model + ", " + std::to_string(std::thread::hardware_concurrency()) + " hardware threads";
    const std::string total = firstLineWith("/proc/meminfo", "MemTotal:");
    machine.memory = formatted("%.1f GiB", std::stod(total.empty() ? "0" : total) / 1024 / 1024);
    utsname names{};
    ::uname(&names);
    std::string release = firstLineWith("/etc/os-release", "PRETTY_NAME=");
    if (release.size() >= 2 && release.front() == '"')
        release = release.substr(1, release.size() - 2);
    machine.system = std::string{names.sysname} + " " + names.release + ", " + release;
    const char* locale = std::getenv("LC_ALL");
    if (locale == nullptr || *locale == '\0') locale = std::getenv("LANG");
    machine.tools = compilerName() + buildKind + ", " + firstLineOf({"tmux", "-V"}) + ", " +
                    firstLineOf({"sort", "--version"}) + ", locale " +
                    (locale != nullptr ? locale : "POSIX");
    return machine;
}

std::string loadAverages() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void printReport(std::ostream& out, const Run& run, const Machine& machine) {
    printHeading(out, run, machine);
    for (const FigureRow& row : figureRows) {
        if (row.terminal && !run.terminal) continue;
        for (std::size_t size = 0; size < run.sizes.size(); ++size) {
            printLine(out, figureLine(run, size, row));
        }
    }
    out << "\n" << floorNotes;
}

}  // namespace vesk::bench
