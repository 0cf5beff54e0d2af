#include "terminal_bytes.hpp"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "figures.hpp"
#include "processes.hpp"

namespace vesk::bench {

namespace {

constexpr std::chrono::milliseconds quietTime{300};
constexpr std::chrono::seconds patience{600};
constexpr int browserSteps = 5;
constexpr double shortestPass = 0.25;
// Writes closer together than this are one frame: curses may write a frame in several pieces.
constexpr double frameGap = 0.02;
// The first paint of start-up is a whole screen, more than this on every terminal type; what the
// program asked of the terminal before it belongs to it too. F1's first paint is its notice, one
// frame.
constexpr long startUpPaintBytes = 400;
constexpr long noticePaintBytes = 1;

// What the program asks of the terminal at start-up, and how a terminal answers.
constexpr std::string_view backgroundQuery = "\x1b]11;?\x1b\\\x1b[c";
constexpr std::string_view deviceAttributes = "\x1b[?1;2c";

// Keys as both terminals send them in keypad mode.
constexpr std::string_view f1 = "\x1bOP";
constexpr std::string_view f2 = "\x1bOQ";
constexpr std::string_view f3 = "\x1bOR";
constexpr std::string_view right = "\x1bOC";
constexpr std::string_view escape = "\x1b";

struct Chunk {
    Clock::time_point at;
    long bytes;
};

struct PtyProgram {
    int master = -1;
    pid_t pid = -1;
    bool ended = false;
    std::string background;  // the answer's colour, empty when silent
    std::string recent;      // the last bytes written, where a query may begin

    PtyProgram() = default;
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;
    ~PtyProgram() {
        if (pid > 0 && !ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (master >= 0) ::close(master);
    }
};

[[noreturn]] void becomeProgram(const std::filesystem::path& directory, const PtySetting& setting) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", setting.term.c_str(), 1);
    const char* path = std::getenv("PATH");
    const std::string newPath =
        setting.sortWrapper.string() + ":" + (path ? path : "/usr/bin:/bin");
    ::setenv("PATH", newPath.c_str(), 1);
    ::setenv("VESK_BENCH_SORT_PEAKS", setting.peaksFile.c_str(), 1);
    // A lone ESC is told from the start of a key sequence by the pause after it.
    ::setenv("ESCDELAY", "25", 1);
    ::execl(setting.program.c_str(), setting.program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

void start(PtyProgram& run, const std::filesystem::path& directory, const PtySetting& setting) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    run.pid = ::forkpty(&run.master, nullptr, nullptr, &size);
    if (run.pid < 0) throw std::runtime_error("forkpty failed");
    if (run.pid == 0) becomeProgram(directory, setting);
    run.background = setting.defaultBackground;
}

void answerQueries(PtyProgram& run, std::string_view written) {
    run.recent.append(written);
    const std::size_t at = run.recent.find(backgroundQuery);
    if (at != std::string::npos && !run.background.empty()) {
        const std::string answer =
            "\x1b]11;" + run.background + "\x1b\\" + std::string{deviceAttributes};
        if (::write(run.master, answer.data(), answer.size()) !=
            static_cast<ssize_t>(answer.size())) {
            throw std::runtime_error("cannot answer on the pseudo-terminal");
        }
    }
    const std::size_t keep =
        at != std::string::npos ? 0 : std::min(run.recent.size(), backgroundQuery.size());
    run.recent.erase(0, run.recent.size() - keep);
}

std::string procPath(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// Whether a command the program started is still running.
bool hasChildren(pid_t pid) {
    std::ifstream children(procPath(pid, ("task/" + std::to_string(pid) + "/children").c_str()));
    std::string first;
    return static_cast<bool>(children >> first);
}

// Asleep in a wait for input, not held up in a read of the file (which a first pass over a
// sparse file can be for half a second): the state in /proc/PID/stat, and the system call it
// sleeps in where /proc/PID/syscall tells.
bool waitsForInput(pid_t pid) {
    std::ifstream stat(procPath(pid, "stat"));
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S') {
        return false;
    }
    std::ifstream syscall(procPath(pid, "syscall"));
    long number = -1;
    if (!(syscall >> number)) return true;
    // read, poll, select, pselect6, ppoll, epoll_wait and epoll_pwait on x86-64.
    constexpr std::array<long, 7> waits{0, 7, 23, 270, 271, 232, 281};
    return std::find(waits.begin(), waits.end(), number) != waits.end();
}

enum class Until { quiet, end };

// Reads what the program writes until it has been quiet for a while, waiting for input with no
// command running, or until it ends.
std::vector<Chunk> readPhase(PtyProgram& run, Until until = Until::quiet) {
    std::vector<Chunk> chunks;
    std::array<char, 65536> buffer{};
    const auto giveUp = Clock::now() + patience;
    for (;;) {
        stopIfInterrupted();
        if (Clock::now() > giveUp) throw std::runtime_error("the program never went quiet");
        pollfd wanted{run.master, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, static_cast<int>(quietTime.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            if (until == Until::quiet && !hasChildren(run.pid) && waitsForInput(run.pid)) {
                return chunks;
            }
            continue;
        }
        const ssize_t got = ::read(run.master, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            run.ended = ::waitpid(run.pid, nullptr, 0) == run.pid;
            return chunks;
        }
        chunks.push_back({Clock::now(), static_cast<long>(got)});
        answerQueries(run, std::string_view{buffer.data(), static_cast<std::size_t>(got)});
    }
}

long bytesOf(const std::vector<Chunk>& chunks) {
    long total = 0;
    for (const Chunk& chunk : chunks) total += chunk.bytes;
    return total;
}

void send(PtyProgram& run, std::string_view keys) {
    if (run.ended) throw std::runtime_error("the program ended before its last key");
    if (::write(run.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        throw std::runtime_error("cannot write to the pseudo-terminal");
    }
}

std::vector<Chunk> phase(PtyProgram& run, std::string_view keys, Until until = Until::quiet) {
    send(run, keys);
    return readPhase(run, until);
}

// The writes grouped into frames.
std::vector<Chunk> framesOf(const std::vector<Chunk>& chunks) {
    std::vector<Chunk> frames;
    Clock::time_point last{};
    for (const Chunk& chunk : chunks) {
        if (frames.empty() || secondsBetween(last, chunk.at) > frameGap) {
            frames.push_back(chunk);
        } else {
            frames.back().bytes += chunk.bytes;
        }
        last = chunk.at;
    }
    return frames;
}

// The frames after the first paint, which ends with the frame that makes up `paintBytes`.
std::vector<Chunk> afterFirstPaint(const std::vector<Chunk>& frames, long paintBytes) {
    long bytes = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        bytes += frames[i].bytes;
        if (bytes >= paintBytes) return {frames.begin() + static_cast<long>(i) + 1, frames.end()};
    }
    return {};
}

// The steady rate of a pass: its progress frames, from the first after the first paint to the
// frame of the result. Neither the first paint nor the result is part of a rate.
double passRate(const std::vector<Chunk>& chunks, long paintBytes) {
    const std::vector<Chunk> frames = afterFirstPaint(framesOf(chunks), paintBytes);
    if (frames.size() < 3) return -1;
    const double seconds = secondsBetween(frames.front().at, frames.back().at);
    if (seconds < shortestPass) return -1;
    long bytes = 0;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) bytes += frames[i].bytes;
    return static_cast<double>(bytes) / seconds;
}

long medianStep(PtyProgram& run) {
    std::vector<double> steps;
    for (int i = 0; i < browserSteps; ++i)
        steps.push_back(static_cast<double>(bytesOf(phase(run, right))));
    return static_cast<long>(median(std::move(steps)));
}

long largestSortPeak(const std::filesystem::path& peaksFile) {
    std::ifstream in(peaksFile);
    long largest = 0;
    for (long peak = 0; in >> peak;) largest = std::max(largest, peak);
    return largest;
}

void expectEnd(PtyProgram& run) {
    if (!run.ended) throw std::runtime_error("the program did not end at ESC");
}

}  // namespace

TerminalBytes measureTerminalBytes(const std::filesystem::path& directory,
                                   const PtySetting& setting) {
    std::filesystem::remove(setting.peaksFile);
    PtyProgram run;
    start(run, directory, setting);
    TerminalBytes figures;
    figures.startUp = bytesOf(readPhase(run));
    const std::vector<Chunk> analysis = phase(run, f1);
    figures.analysis = bytesOf(analysis);
    figures.passBytesPerSecond = passRate(analysis, noticePaintBytes);
    phase(run, "x");
    figures.firstPage = bytesOf(phase(run, f2));
    figures.page = bytesOf(phase(run, "x"));
    phase(run, escape);
    phase(run, f3);
    figures.step = medianStep(run);
    phase(run, escape);
    figures.peakKilobytes = peakResidentKilobytes(run.pid);
    figures.exitScreen = bytesOf(phase(run, escape, Until::end));
    expectEnd(run);
    figures.sortPeakKilobytes = largestSortPeak(setting.peaksFile);
    return figures;
}

StartUpBytes startUpBytes(const std::filesystem::path& directory, const PtySetting& setting) {
    PtyProgram run;
    start(run, directory, setting);
    const std::vector<Chunk> chunks = readPhase(run);
    phase(run, escape, Until::end);
    expectEnd(run);
    return {bytesOf(chunks), passRate(chunks, startUpPaintBytes)};
}

namespace {

constexpr std::string_view f4 = "\x1bOS";
constexpr std::string_view down = "\x1bOB";
constexpr std::string_view pageDown = "\x1b[6~";
constexpr int listPage = 20;

long medianBytes(PtyProgram& run, std::string_view keys) {
    std::vector<double> bytes;
    for (int i = 0; i < browserSteps; ++i) {
        bytes.push_back(static_cast<double>(bytesOf(phase(run, keys))));
    }
    return static_cast<long>(median(std::move(bytes)));
}

}  // namespace

ListBytes measureListBytes(const std::filesystem::path& directory, const PtySetting& setting) {
    PtyProgram run;
    start(run, directory, setting);
    readPhase(run);
    phase(run, f4);
    ListBytes bytes;
    bytes.rowStep = medianBytes(run, down);
    for (int row = 1 + browserSteps; row < listPage; ++row) phase(run, down);
    bytes.scrollStep = medianBytes(run, down);
    bytes.page = medianBytes(run, pageDown);
    phase(run, escape);
    phase(run, escape, Until::end);
    expectEnd(run);
    return bytes;
}

}  // namespace vesk::bench
