// vesk-bench: the program's figures beside their floors, in one table. It generates realistic
// directories once and keeps them (a folder of data named by the size and the generator's
// version), then repeats every measurement at every size in turn, so that a change in the
// machine's load falls on the program and its floor alike. The bytes sent to the terminal, the
// peaks of memory and the processor used while waiting are taken once per size.
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "browse_plan.hpp"
#include "directory/message_directory.hpp"
#include "figures.hpp"
#include "floor_files.hpp"
#include "follow_phases.hpp"
#include "headless_phases.hpp"
#include "list_bench.hpp"
#include "page_cache.hpp"
#include "processes.hpp"
#include "report.hpp"
#include "sample_records.hpp"
#include "terminal_bytes.hpp"
#include "terminal_phases.hpp"
#include "tmux_control.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vesk::bench;

constexpr std::string_view usage =
    "usage: vesk-bench [--messages N,N,...] [--repetitions R] [--steps S] [--terminal-steps S]\n"
    "                  [--idle-seconds S] [--data DIR] [--no-terminal] [--list-only]\n"
    "                  [--counts-only] [--follow-only] [--modes-only]\n"
    "Times the program's start-up, F1, F2 and browser steps headless and in a tmux pane, and\n"
    "vesk --list, --list --json and --stats with filters, --follow, and a jump and a search\n"
    "in the browser, beside the file read in blocks (the machine's floor) and one pread per\n"
    "record; counts the bytes it sends to a pseudo-terminal per phase for xterm-256color,\n"
    "screen and tmux-256color, silent or answering that its default background is black;\n"
    "takes the peak memory of the program, of its sort, of the lists and of the follow, and\n"
    "its processor use while it waits; and the F4 list: its opening, orders, narrowing, an\n"
    "appended message, memory and bytes (--list-only: these rows alone);\n"
    "times vesk --count-by for every field and F5, and the memory a count takes a text\n"
    "(--counts-only: these rows alone, headless). --follow-only: the follow's rows alone;\n"
    "--modes-only: each mode on all, one and two processors beside its floor, alone.\n"
    "Defaults: 10000,100000,1000000,5000000 messages, 7 repetitions, 10000 headless and 200\n"
    "terminal steps, 10 seconds of waiting, data kept in the build's bench-data folder.\n";

// The start of a record the server is still writing, which no pass may count.
constexpr int trailingBytes = 97;
// A server with hundreds of local groups, so that the survey fills several pages.
constexpr int localGroups = 300;
// Names the generated data; a change to the generator or to the two figures above needs a new one.
constexpr std::string_view dataVersion = "v2-groups300-trailing97";
// The start-up of a directory of this many records is counted on a sparse file of that length.
constexpr int sparseMessages = 10000000;
// The terminal types, each as a terminal that answers nothing and, for those without
// background-colour erase, as one that says its default background is black.
constexpr std::string_view blackAnswer = "rgb:0000/0000/0000";
// The order counts: measureTerminalBytes keeps the memory peaks of entry 0 alone, and its results
// are stored under these same indexes. The first text labels a row, the second is the terminal
// type, and an empty third stands for a terminal that gives no answer.
constexpr std::array terminalKinds{
    TerminalKind{"xterm-256color", "xterm-256color", ""},
    TerminalKind{"screen", "screen", ""},
    TerminalKind{"screen, black", "screen", blackAnswer},
    TerminalKind{"tmux-256color", "tmux-256color", ""},
    TerminalKind{"tmux-256color, black", "tmux-256color", blackAnswer},
};

struct Options {
    std::vector<int> sizes{10000, 100000, 1000000, 5000000};
    int repetitions = 7;
    int steps = 10000;
    int terminalSteps = 200;
    int idleSeconds = 10;
    bool terminal = true;
    bool listOnly = false;
    bool countsOnly = false;
    bool modesOnly = false;
    bool followOnly = false;  // only the follow's rows, for a quick look at them
    fs::path data = VESK_BENCH_DATA;
    std::string command = "vesk-bench";
};

// Kept apart from std::exception on purpose of control flow: main catches it separately, adds the
// usage text and ends with status 2, where other failures end with status 1.
struct BadArguments {
    std::string reason;
};

// A directory of messages for the program, and beside it the floor's place with its own copy of
// the survey's collected lines.
struct Directory {
    int messages = 0;
    fs::path place;
    fs::path floorPlace;
    fs::path followPlace;  // a copy in the scratch place, which the follow's rows append to
};

// The appends of each repetition's follow rows.
constexpr int followChanges = 3;

// Owns a fresh folder for the length of a run and removes it with all its contents, also when an
// exception unwinds the run. Copying is barred because two owners would both remove the same
// folder.
struct ScratchPlace {
    fs::path path;
    ScratchPlace() {
        std::string pattern = (fs::temp_directory_path() / "vesk-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's in the buffer it is given, so the
        // pattern has to be a string of our own that can be changed, and the path is taken from it
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch directory");
        path = pattern;
    }
    ScratchPlace(const ScratchPlace&) = delete;
    ScratchPlace& operator=(const ScratchPlace&) = delete;
    ~ScratchPlace() {
        // The overload with an error code keeps a failed removal from throwing out of a
        // destructor, which would end the program during unwinding.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Stops tmux on every way out of runBenchmark by return or exception. The destructor runs also
// with --no-terminal, when startTmux was not called, so stopTmux must accept a Tmux as first
// constructed.
struct TmuxServer {
    Tmux tmux;
    TmuxServer() = default;
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;
    ~TmuxServer() { stopTmux(tmux); }
};

// Takes the number only when from_chars consumes the whole text: "12x", "+5", an empty text and a
// value too large for int are all refused, as is one below low. The name serves for the message
// alone.
int wholeNumber(std::string_view name, std::string_view text, int low) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low) {
        throw BadArguments{std::string{name} + " wants a whole number of at least " +
                           std::to_string(low) + ", not '" + std::string{text} + "'"};
    }
    return value;
}

std::vector<int> sizeList(std::string_view text) {
    std::vector<int> sizes;
    // The bound is <= so that the empty piece after a trailing comma is still looked at and
    // refused. For "10,20" the commas fall at 2 and, by the min, at 5: the pieces are "10" and
    // "20", then start is 6 and the loop ends.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        // Two messages are the least that give the browser a step: stepsWithin allows 2 *
        // (messages - 1), which is 2 for two messages and 0 for one.
        sizes.push_back(wholeNumber("--messages", text.substr(start, comma - start), 2));
        start = comma + 1;
    }
    // Ascending order fixes the order of the work and of the results, since everything later is
    // indexed by position in this list.
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

void takeOption(const std::vector<std::string_view>& arguments, std::size_t& i, Options& options) {
    const std::string_view name = arguments[i];
    if (name == "--no-terminal") {
        options.terminal = false;
        return;
    }
    if (name == "--list-only") {
        options.listOnly = true;
        return;
    }
    if (name == "--counts-only") {
        options.countsOnly = true;
        options.terminal = false;
        return;
    }
    if (name == "--modes-only") {
        options.modesOnly = true;
        options.terminal = false;
        return;
    }
    if (name == "--follow-only") {
        options.followOnly = true;
        options.terminal = false;
        return;
    }
    if (i + 1 >= arguments.size()) throw BadArguments{std::string{name} + " wants a value"};
    const std::string_view value = arguments[++i];
    if (name == "--messages") {
        options.sizes = sizeList(value);
    } else if (name == "--repetitions") {
        options.repetitions = wholeNumber(name, value, 1);
    } else if (name == "--steps") {
        options.steps = wholeNumber(name, value, 2);
    } else if (name == "--terminal-steps") {
        options.terminalSteps = wholeNumber(name, value, 2);
    } else if (name == "--data") {
        options.data = value;
    } else if (name == "--idle-seconds") {
        options.idleSeconds = wholeNumber(name, value, 1);
    } else {
        throw BadArguments{"unknown option " + std::string{name}};
    }
}

Options parseArguments(const std::vector<std::string_view>& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) takeOption(arguments, i, options);
    for (std::string_view argument : arguments) {
        options.command += ' ';
        options.command += argument;
    }
    return options;
}

// The lines the survey collects from a directory file, in record order: the rule of the survey
// applied to the bytes of every whole record, the header included.
void writeCollectedLines(const fs::path& directoryFile, const fs::path& lines) {
    std::ifstream in(directoryFile, std::ios::binary);
    std::ofstream out(lines, std::ios::binary);
    vesk::RecordBuffer record{};
    // A read that comes up short makes the stream false, so the loop ends at the trailing bytes of
    // an unfinished record without decoding them.
    while (in.read(record.data(), record.size())) {
        const vesk::SurveyRecord survey = vesk::decodeSurveyRecord(record);
        if (survey.type != 'B' || survey.status == 'A' || survey.status == 'K') continue;
        const std::string_view head = vesk::fieldView(survey.recipientHead);
        // The text ends at its first NUL. Without one, find gives npos and substr keeps the whole
        // field.
        out << head.substr(0, head.find('\0')) << "\r\n";
    }
    // Flushing here brings out write errors still hidden in the buffer; the destructor would
    // swallow them, and the folder would then be renamed into place with lines lacking.
    if (!out.flush()) throw std::runtime_error("cannot write " + lines.string());
}

// Made in a folder of its own and renamed into place when whole, so that an interrupted run
// leaves nothing that a later one would take for finished data.
Directory makeDirectory(const fs::path& data, int messages) {
    const fs::path place = data / dataVersion / std::to_string(messages);
    Directory directory{messages, place, place / "floor", {}};
    if (fs::exists(place)) return directory;
    const fs::path making = data / dataVersion / ("making-" + std::to_string(messages));
    fs::remove_all(making);
    fs::create_directories(making / "floor");
    const fs::path file = making / vesk::directoryFileName;
    vesk::samples::writeDirectory(file, vesk::samples::realisticMessages(messages, 1, localGroups),
                                  trailingBytes);
    writeCollectedLines(file, making / "floor" / vesk::bench::floorTextsName);
    fs::rename(making, place);
    return directory;
}

// Every message with a sender and an @ BBS of its own, for the memory a different text takes: as
// many as the largest directory of the run has messages, at most a million; fewer than
// `fewestTexts` tell nothing beside the program's own memory, and are not measured.
constexpr int mostTexts = 1000000;
constexpr int fewestTexts = 100000;
constexpr int atCodes = 40;

std::string textNumber(int number, std::size_t width) {
    std::string text(width, '0');
    for (std::size_t at = width; at-- > 0 && number > 0; number /= 36) {
        text[at] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[number % 36];
    }
    return text;
}

// `messages` messages with a sender and an @ BBS of their own, or all with the same one (F5's
// base).
fs::path makeDistinctDirectory(const fs::path& data, int messages, bool ownTexts = true) {
    const std::string name = (ownTexts ? "distinct-" : "one-text-") + std::to_string(messages);
    const fs::path place = data / dataVersion / name;
    if (fs::exists(place)) return place;
    const fs::path making = data / dataVersion / ("making-" + name);
    fs::remove_all(making);
    fs::create_directories(making);
    std::vector<vesk::MessageRecord> records;
    records.reserve(static_cast<std::size_t>(messages));
    for (int i = 0; i < messages; ++i) {
        const int text = ownTexts ? i : 0;
        vesk::MessageRecord record = vesk::samples::message('B', 'N', "ALL", "WW", 1000);
        record.sender = vesk::samples::field<7>(textNumber(text, 6));
        std::string at = textNumber(text, atCodes);
        at.front() = 'A';
        record.atBbs = vesk::samples::field<41>(at);
        records.push_back(record);
    }
    vesk::samples::writeDirectory(making / vesk::directoryFileName, records);
    fs::rename(making, place);
    return place;
}

// A header record and then nothing but holes: the count takes every record of it.
fs::path makeSparseDirectory(const fs::path& data) {
    const fs::path place = data / ("sparse-" + std::to_string(sparseMessages));
    fs::create_directories(place);
    const fs::path file = place / vesk::directoryFileName;
    vesk::samples::writeDirectory(file, {});
    // The added one is the header record. The cast comes before the multiplication so that the
    // product is worked out in the wide type and not in int. Growing the file this way gives zero
    // bytes without writing ten million records.
    fs::resize_file(file, static_cast<std::uintmax_t>(sparseMessages + 1) * vesk::recordLength);
    return place;
}

// The sizes are generated side by side; the largest takes most of the time.
std::vector<Directory> makeDirectories(const fs::path& data, const std::vector<int>& sizes) {
    // Both vectors get their full length before a thread starts. Each thread then writes to its
    // own element and nothing is reallocated, so no lock is needed.
    std::vector<Directory> directories(sizes.size());
    std::vector<std::exception_ptr> failures(sizes.size());
    std::vector<std::thread> makers;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        makers.emplace_back([&, i] {
            try {
                directories[i] = makeDirectory(data, sizes[i]);
            } catch (...) {
                // An exception that left the thread's function would terminate the whole program,
                // so it is kept here and thrown again on the main thread.
                failures[i] = std::current_exception();
            }
        });
    }
    // All threads are joined before a failure is rethrown, because destroying a thread that is
    // still joinable terminates the program. If several failed, the one with the lowest index is
    // reported.
    for (std::thread& maker : makers) maker.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    return directories;
}

// "floor done <nanoseconds> <peak kilobytes>"
struct FloorFigures {
    // Filled with nanoseconds from the text first and scaled at once: "floor done 1500000000 2048"
    // gives 1.5 seconds and 2048 kilobytes.
    double seconds = 0;
    double peakKilobytes = 0;
};

FloorFigures floorFigures(const ChildRun& run) {
    const std::string_view mark = "floor done ";
    // The mark is searched for rather than expected at the start, so other output before it does
    // no harm. A child that ends with a status other than 0 counts as failed even if it printed
    // the line.
    const auto at = run.output.find(mark);
    if (run.status != 0 || at == std::string::npos) {
        throw std::runtime_error("the floor failed: " + run.output);
    }
    std::istringstream numbers(run.output.substr(at + mark.size()));
    FloorFigures figures;
    numbers >> figures.seconds >> figures.peakKilobytes;
    figures.seconds *= 1e-9;
    return figures;
}

// Appends to both lists together, so that the same index in each belongs to the same repetition.
void record(Samples& samples, double program, double floor) {
    samples.program.push_back(program);
    samples.floor.push_back(floor);
}

void record(Samples& samples, double program, double floor, double preadFloor) {
    record(samples, program, floor);
    samples.preadFloor.push_back(preadFloor);
}

// A script mode on the directory, run by the floor's small parent for its time and peak.
FloorFigures runScriptMode(const Directory& directory, const std::vector<std::string>& mode) {
    // The small parent sends the mode's output to /dev/null and prints the same line as a floor
    // does, which lets floorFigures read the program's own time and peak.
    std::vector<std::string> arguments{VESK_FLOOR_BINARY, "run", VESK_BINARY, "-C",
                                       directory.place.string()};
    arguments.insert(arguments.end(), mode.begin(), mode.end());
    return floorFigures(runChild(arguments, {}));
}

// The bench on one set of processors while it lives, and on its own mask again after; the
// programs and floors it starts meanwhile inherit the set.
class ProcessorSet {
  public:
    explicit ProcessorSet(std::size_t set) {
        if (::sched_getaffinity(0, sizeof own_, &own_) != 0)
            throw std::runtime_error("cannot read the bench's processors");
        if (set == 0) return;
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        for (std::size_t cpu = 0; cpu < set; ++cpu) CPU_SET(cpu, &chosen);
        if (::sched_setaffinity(0, sizeof chosen, &chosen) != 0)
            throw std::runtime_error("cannot run on processors 0 to " + std::to_string(set - 1));
    }
    ProcessorSet(const ProcessorSet&) = delete;
    ProcessorSet& operator=(const ProcessorSet&) = delete;
    ~ProcessorSet() { ::sched_setaffinity(0, sizeof own_, &own_); }

  private:
    cpu_set_t own_{};
};

std::vector<std::string> splitArguments(std::string_view text) {
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t blank = std::min(text.find(' ', start), text.size());
        arguments.emplace_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    return arguments;
}

double browserFind(const Directory& directory) {
    const fs::path back = fs::current_path();
    fs::current_path(directory.place);
    const FindTimes finds = timeHeadlessFinds();
    fs::current_path(back);
    return finds.search;
}

// Every mode on all the bench's processors, on one and on two, each run just after a floor of its
// own on the same: a pair, so that a change in what else the machine runs meanwhile (a virtual
// machine's neighbours) moves both sides of a ratio alike.
void measureModes(const Directory& directory, ModeSamples& samples) {
    const std::string file = "../" + std::string{vesk::directoryFileName};
    for (std::size_t set = 0; set < processorSets; ++set) {
        const ProcessorSet pinned(set);
        // A first run on the processors just taken, which would find them and their caches cold.
        runScriptMode(directory, splitArguments(modeRows.front().arguments));
        for (std::size_t row = 0; row < modeRows.size(); ++row) {
            const double floor =
                floorFigures(runChild({VESK_FLOOR_BINARY, "blocks", file}, directory.floorPlace))
                    .seconds;
            const std::string_view arguments = modeRows[row].arguments;
            const double seconds =
                arguments.empty() ? browserFind(directory)
                                  : runScriptMode(directory, splitArguments(arguments)).seconds;
            record(samples[row][set], seconds, floor);
        }
    }
}

// --count-by for every field, and F5 as already timed, beside the block floor.
void measureCounts(const Directory& directory, double traffic, double blockFloor,
                   SizeSamples& samples) {
    for (std::size_t i = 0; i < countFields.size(); ++i) {
        const std::string field{countFields[i]};
        record(samples[countByFrom + i], runScriptMode(directory, {"--count-by", field}).seconds,
               blockFloor);
    }
    record(samples[trafficHeadless], traffic, blockFloor);
}

// Only the counts' rows, F5 timed first as the whole headless phase times it.
void measureCountsOnly(const Directory& directory, SizeSamples& samples) {
    const std::string file = "../" + std::string{vesk::directoryFileName};
    const ChildRun blocks = runChild({VESK_FLOOR_BINARY, "blocks", file}, directory.floorPlace);
    const fs::path back = fs::current_path();
    fs::current_path(directory.place);
    const double traffic = timeHeadlessTraffic();
    fs::current_path(back);
    measureCounts(directory, traffic, floorFigures(blocks).seconds, samples);
}

void measureHeadless(const Directory& directory, const Options& options, SizeSamples& samples) {
    const std::string floor = VESK_FLOOR_BINARY;
    const std::string file = "../" + std::string{vesk::directoryFileName};
    const ChildRun blocks = runChild({floor, "blocks", file}, directory.floorPlace);
    const ChildRun count = runChild({floor, "count", file}, directory.floorPlace);
    const ChildRun survey = runChild({floor, "survey", file}, directory.floorPlace);
    const int steps = stepsWithin(options.steps, directory.messages);
    const ChildRun step =
        runChild({floor, "step", file, std::to_string(steps)}, directory.floorPlace);

    const fs::path back = fs::current_path();
    fs::current_path(directory.place);
    const PhaseTimes program = timeHeadless(steps);

    const FindTimes finds = timeHeadlessFinds();
    const double traffic = timeHeadlessTraffic();
    fs::current_path(back);

    const FloorFigures listJsonRun = runScriptMode(directory, {"--list", "--json"});
    const FloorFigures listTextRun = runScriptMode(directory, {"--list"});
    const double fewSeconds = runScriptMode(directory, {"--list", "--from", "NOBODY*"}).seconds;
    const double statsSeconds =
        runScriptMode(directory, {"--stats", "--type", "B", "--status", "NYF", "--since",
                                  "2019-06-01", "--to", "[A-W]*"})
            .seconds;

    const double blockFloor = floorFigures(blocks).seconds;
    const double preadFloor = floorFigures(count).seconds;
    record(samples[startUpHeadless], program.startUp, blockFloor, preadFloor);
    record(samples[analysisHeadless], program.analysis, blockFloor, preadFloor);
    record(samples[surveyHeadless], program.survey, blockFloor, floorFigures(survey).seconds);
    record(samples[stepHeadless], program.step, floorFigures(step).seconds);
    record(samples[listJson], listJsonRun.seconds, blockFloor);
    record(samples[listText], listTextRun.seconds, blockFloor);
    const auto blockPeak = static_cast<double>(floorFigures(blocks).peakKilobytes);
    record(samples[listJsonMemory], static_cast<double>(listJsonRun.peakKilobytes), blockPeak);
    record(samples[listTextMemory], static_cast<double>(listTextRun.peakKilobytes), blockPeak);
    record(samples[jumpHeadless], finds.jump, blockFloor);
    record(samples[searchHeadless], finds.search, blockFloor);
    record(samples[listFiltered], fewSeconds, blockFloor);
    record(samples[statsFiltered], statsSeconds, blockFloor);
    measureCounts(directory, traffic, blockFloor, samples);
}

// The follow's rows on its copy of the directory, against the floor read on that copy: wall-clock
// time against the floor's, processor time against the processor time of the same read.
void measureFollowRows(const Directory& directory, double baseKilobytes, SizeSamples& samples) {
    const fs::path copy = directory.followPlace / vesk::directoryFileName;
    const double floor =
        floorFigures(runChild({VESK_FLOOR_BINARY, "blocks", copy.string()}, {})).seconds;
    const FollowFigures follow = measureFollow(directory.followPlace, followChanges);
    record(samples[followReady], follow.readySeconds, floor);
    record(samples[followChange], follow.changeCpu, follow.floorCpu);
    samples[followLine].program.push_back(follow.lineSeconds);
    samples[followMemory].program.push_back((follow.peakKilobytes - baseKilobytes) * 1024 /
                                            directory.messages);
}

// The copies the follow's rows append to, and the peak of a follow with nothing to hold.
double makeFollowPlaces(std::vector<Directory>& directories, const fs::path& scratch) {
    for (Directory& directory : directories) {
        directory.followPlace = scratch / ("follow-" + std::to_string(directory.messages));
        fs::create_directories(directory.followPlace);
        fs::copy_file(directory.place / vesk::directoryFileName,
                      directory.followPlace / vesk::directoryFileName);
    }
    const fs::path empty = scratch / "follow-empty";
    fs::create_directories(empty);
    vesk::samples::writeDirectory(empty / vesk::directoryFileName, {});
    return followBaseKilobytes(empty);
}

// Runs the floor and then the program in the same tmux window, with the same number of steps. The
// program is left running, and its process id goes back to the caller for measureWaiting.
pid_t measureTerminal(Tmux& tmux, int window, const Directory& directory, const Options& options,
                      SizeSamples& samples) {
    const int steps = stepsWithin(options.terminalSteps, directory.messages);
    const PhaseTimes floor =
        timeTerminalFloor(tmux, window, directory.floorPlace, VESK_FLOOR_BINARY, steps);
    const TerminalRun run = timeTerminal(tmux, window, directory.place, VESK_BINARY, steps);
    record(samples[startUpTerminal], run.times.startUp, floor.startUp);
    record(samples[analysisTerminal], run.times.analysis, floor.analysis);
    record(samples[surveyTerminal], run.times.survey, floor.survey);
    record(samples[stepTerminal], run.times.step, floor.step);
    return run.pid;
}

// Every program of the repetition waits at its main screen meanwhile.
void measureWaiting(const std::vector<pid_t>& programs, const Options& options,
                    std::vector<SizeSamples>& samples) {
    std::vector<double> before;
    // The processor time used so far includes start-up and the browsing, so it is noted first and
    // subtracted later.
    for (const pid_t pid : programs) before.push_back(cpuSeconds(pid));
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(options.idleSeconds);
    while (Clock::now() < end) {
        // Waiting in short sleeps lets an interrupt be noticed within about a tenth of a second
        // instead of after the full wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stopIfInterrupted();
    }
    // The measured time is used instead of the seconds asked for, since the last sleep can run
    // past the end.
    const double elapsed = secondsBetween(start, Clock::now());
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const double used = cpuSeconds(programs[i]) - before[i];
        // A percentage of one processor: 0.05 seconds used over 10 gives 0.5. Position i is the
        // same size in both lists, because repeat adds one program per directory in order. No
        // floor is recorded.
        samples[i][idleProcessor].program.push_back(100 * used / elapsed);
    }
}

void repeat(const Options& options, const std::vector<Directory>& directories, double followBase,
            Tmux* tmux, Run& run) {
    std::vector<SizeSamples>& samples = run.samples;
    for (int repetition = 1; repetition <= options.repetitions; ++repetition) {
        std::vector<pid_t> programs;
        for (std::size_t i = 0; i < directories.size(); ++i) {
            stopIfInterrupted();
            std::cerr << "repetition " << repetition << " of " << options.repetitions << ", "
                      << directories[i].messages << " messages\n";
            if (options.countsOnly) {
                measureCountsOnly(directories[i], samples[i]);
                continue;
            }
            if (options.modesOnly) {
                measureModes(directories[i], run.modeSamples[i]);
                continue;
            }
            if (!options.followOnly) {
                measureHeadless(directories[i], options, samples[i]);
                measureModes(directories[i], run.modeSamples[i]);
            }
            measureFollowRows(directories[i], followBase, samples[i]);
            if (tmux == nullptr) continue;
            programs.push_back(
                measureTerminal(*tmux, static_cast<int>(i), directories[i], options, samples[i]));
        }
        if (tmux != nullptr) measureWaiting(programs, options, samples);
    }
}

PtySetting ptySetting(const TerminalKind& kind, const fs::path& scratch) {
    // The views are copied into strings, and the file for the sort's peaks lies in the scratch
    // folder, so it goes away with the run.
    return {VESK_BINARY, std::string{kind.term}, std::string{kind.defaultBackground},
            VESK_SORT_WRAPPER_DIR, scratch / "sort-peaks"};
}

// Once per size and terminal type: the bytes, and the peaks of memory as xterm-256color saw them.
void measureTerminalBytes(const std::vector<Directory>& directories, const fs::path& scratch,
                          Run& run) {
    for (std::size_t i = 0; i < directories.size(); ++i) {
        for (std::size_t t = 0; t < terminalKinds.size(); ++t) {
            stopIfInterrupted();
            std::cerr << "terminal bytes, " << terminalKinds[t].name << ", "
                      << directories[i].messages << " messages\n";
            const TerminalBytes bytes =
                measureTerminalBytes(directories[i].place, ptySetting(terminalKinds[t], scratch));
            run.terminalBytes[i][t] = bytes;
            // The memory figures get a single value per size, from the first terminal kind; the
            // other kinds add their byte counts and nothing more.
            if (t != 0) continue;
            run.samples[i][peakMemory].program.push_back(static_cast<double>(bytes.peakKilobytes));
            run.samples[i][sortMemory].program.push_back(
                static_cast<double>(bytes.sortPeakKilobytes));
        }
    }
    // Made in the scratch folder and not beside the kept data, so it is built anew for a run and
    // removed at its end.
    const fs::path sparse = makeSparseDirectory(scratch);
    for (std::size_t t = 0; t < terminalKinds.size(); ++t) {
        std::cerr << "terminal bytes, " << terminalKinds[t].name << ", start-up of "
                  << sparseMessages << " records\n";
        run.sparseStartUp[t] = startUpBytes(sparse, ptySetting(terminalKinds[t], scratch));
    }
}

// The peak of a count of one text is the base that each count of many stands on.
std::vector<TextMemory> measureTextMemory(const fs::path& data, int distinctTexts) {
    if (distinctTexts < fewestTexts) return {};
    std::cerr << "memory a text, --count-by on " << distinctTexts << " texts\n";
    const fs::path place = makeDistinctDirectory(data, distinctTexts);
    const auto peak = [&](const std::string& field) {
        return floorFigures(runChild({VESK_FLOOR_BINARY, "run", VESK_BINARY, "-C", place.string(),
                                      "--count-by", field},
                                     {}))
            .peakKilobytes;
    };
    const double base = peak("type");
    std::vector<TextMemory> memory;
    for (const auto& [field, codes] : {std::pair{"from", 6}, std::pair{"at", atCodes}}) {
        const double bytes = (peak(field) - base) * 1024 / distinctTexts;
        memory.push_back({"--count-by " + std::string{field}, distinctTexts, codes, bytes});
    }
    // F5 counts both texts of every message; its base is F5 on as many messages of one text.
    const auto trafficPeak = [](const fs::path& directory) {
        return floorFigures(runChild({VESK_FLOOR_BINARY, "run", VESK_BENCH_BINARY, "--traffic-in",
                                      directory.string()},
                                     {}))
            .peakKilobytes;
    };
    const double trafficBase = trafficPeak(makeDistinctDirectory(data, distinctTexts, false));
    const long texts = 2L * distinctTexts;
    memory.push_back({"F5, from and at", texts, (6 + atCodes) / 2,
                      (trafficPeak(place) - trafficBase) * 1024 / static_cast<double>(texts)});
    return memory;
}

// The message list on each size: in place, or, up to a million messages, on a copy of the file, to
// which a message is appended while the list is open.
std::vector<ListSize> measureList(const Options& options, const std::vector<Directory>& directories,
                                  const fs::path& scratch) {
    std::vector<ListSize> sizes;
    for (const Directory& directory : directories) {
        ListSize size;
        size.messages = directory.messages;
        size.change = directory.messages <= 1000000;
        fs::path place = directory.place;
        if (size.change) {
            place = scratch / ("list-" + std::to_string(directory.messages));
            fs::create_directories(place);
            fs::copy_file(directory.place / vesk::directoryFileName,
                          place / vesk::directoryFileName, fs::copy_options::overwrite_existing);
        }
        const std::string file = (place / vesk::directoryFileName).string();
        for (int repetition = 1; repetition <= options.repetitions; ++repetition) {
            stopIfInterrupted();
            std::cerr << "the list, repetition " << repetition << " of " << options.repetitions
                      << ", " << directory.messages << " messages\n";
            size.runs.push_back(listPhasesInChild(place, size.change));
            size.floors.push_back(
                floorFigures(runChild({VESK_FLOOR_BINARY, "blocks", file}, {})).seconds);
        }
        if (options.terminal) {
            for (const TerminalKind& kind : terminalKinds) {
                std::cerr << "the list's bytes, " << kind.name << ", " << directory.messages
                          << " messages\n";
                size.bytes.push_back(measureListBytes(place, ptySetting(kind, scratch)));
            }
        }
        if (size.change) fs::remove_all(place);
        sizes.push_back(std::move(size));
    }
    return sizes;
}

// The F4 list's rows alone, with the load beside them.
void runListBenchmark(const Options& options) {
    const std::string loadAtStart = loadAverages();
    ScratchPlace scratch;
    const std::vector<Directory> directories = makeDirectories(options.data, options.sizes);
    for (const Directory& directory : directories) {
        settlePageCache(directory.place / vesk::directoryFileName);
    }
    const std::vector<ListSize> list = measureList(options, directories, scratch.path);
    std::cout << "VESK benchmark, the F4 list alone: " << options.repetitions
              << " interleaved repetitions, every figure a median\n"
              << "command:   " << options.command << "\n"
              << "load:      " << loadAtStart << " at the start, " << loadAverages()
              << " at the end\n";
    std::vector<std::string> terminalNames;
    if (options.terminal) {
        for (const TerminalKind& kind : terminalKinds) terminalNames.emplace_back(kind.name);
    }
    printListReport(std::cout, list, terminalNames);
}

void runBenchmark(const Options& options) {
    if (options.listOnly) return runListBenchmark(options);
    const std::string loadAtStart = loadAverages();
    ScratchPlace scratch;
    std::cerr << "directories in " << (options.data / dataVersion).string()
              << " (made the first time)\n";
    std::vector<Directory> directories = makeDirectories(options.data, options.sizes);
    const double followBase = makeFollowPlaces(directories, scratch.path);
    TmuxServer server;
    if (options.terminal) {
        startTmux(server.tmux, scratch.path, static_cast<int>(directories.size()));
    }
    Run run;
    run.sizes = options.sizes;
    run.samples.resize(directories.size());
    run.repetitions = options.repetitions;
    run.terminal = options.terminal;
    run.command = options.command;
    run.loadAtStart = loadAtStart;
    run.terminalBytes.assign(directories.size(), std::vector<TerminalBytes>(terminalKinds.size()));
    run.terminalKinds.assign(terminalKinds.begin(), terminalKinds.end());
    run.sparseStartUp.resize(terminalKinds.size());
    run.sparseMessages = sparseMessages;
    run.modeSamples.resize(directories.size());
    for (const Directory& directory : directories) {
        std::cerr << "page cache of " << directory.messages
                  << " messages: written out, dropped, read once\n";
        run.cacheStates.push_back(settlePageCache(directory.place / vesk::directoryFileName));
    }
    repeat(options, directories, followBase, options.terminal ? &server.tmux : nullptr, run);
    if (options.followOnly || options.modesOnly) {
        printReport(std::cout, run, describeMachine());
        return;
    }
    if (options.terminal) measureTerminalBytes(directories, scratch.path, run);
    run.textMemory = measureTextMemory(options.data, std::min(mostTexts, options.sizes.back()));
    run.countsOnly = options.countsOnly;
    if (options.countsOnly) {
        printReport(std::cout, run, describeMachine());
        return;
    }
    const std::vector<ListSize> list = measureList(options, directories, scratch.path);
    printReport(std::cout, run, describeMachine());
    std::vector<std::string> terminalNames;
    if (options.terminal) {
        for (const TerminalKind& kind : terminalKinds) terminalNames.emplace_back(kind.name);
    }
    printListReport(std::cout, list, terminalNames);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == "--traffic-in") {
        // F5 alone in a process of its own, for the peak of its memory.
        fs::current_path(arguments[1]);
        timeHeadlessTraffic();
        return 0;
    }
    if (arguments.size() >= 2 && arguments[0] == "--list-phases") {
        return printListPhases(arguments[1], arguments.size() == 3 && arguments[2] == "--change");
    }
    catchInterrupts();
    try {
        runBenchmark(parseArguments(arguments));
    } catch (const BadArguments& bad) {
        std::cerr << "vesk-bench: " << bad.reason << "\n" << usage;
        return 2;
    } catch (const std::exception& failure) {
        std::cerr << "vesk-bench: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
