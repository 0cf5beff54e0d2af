// vesk-floor: what the program's passes cannot do without, and nothing more. Two floors for a pass:
// the machine's, one read(2) of a block after the other over the whole file and nothing else, and
// the older one of one pread of one record at a time (for the survey with the same sort command run
// the same way), so that the benchmark can set the program's figures beside the least that the
// machine needs for the same work.
//
// It prints "floor done <nanoseconds> <peak kilobytes>" when its work is over; the benchmark reads
// that line from its output or, in a terminal, from the screen.
//
// It also runs a script mode of the program for the benchmark, as a parent small enough that the
// peak which wait4 reports for its child is the child's own: that peak covers the child's pages
// between fork and exec too, which are its parent's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browse_plan.hpp"
#include "directory/message_directory.hpp"
#include "floor_files.hpp"
#include "system/command.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* usage =
    "usage: vesk-floor blocks FILE | count FILE | survey FILE | step FILE STEPS | echo\n"
    "  blocks  reads FILE from its start to its end in blocks of the program's passes\n"
    "  count   reads records 2, 3, ... of FILE until the first short read\n"
    "  survey  reads records 1 to the last whole one, then sorts tofields into tofields.srt\n"
    "          in the current directory with the system's sort, as the survey does\n"
    "  step    reads the records a browser visits in STEPS steps and prints the median read\n"
    "  echo    answers each key typed on the terminal with the line \"step N\" (q ends)\n"
    "  run     runs PROGRAM ARGS... with its output into /dev/null and prints its time and\n"
    "          peak instead of the floor's\n";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "vesk-floor: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

long long nanosecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// VmHWM: the peak of this program alone. (The peak that wait4 reports also covers the time
// between fork and exec, when the child still had its parent's pages.)
long peakKilobytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    std::array<char, 256> line{};
    long kilobytes = 0;
    while (std::fgets(line.data(), static_cast<int>(line.size()), status) != nullptr) {
        if (std::sscanf(line.data(), "VmHWM: %ld", &kilobytes) == 1) break;
    }
    std::fclose(status);
    return kilobytes;
}

void reportDone(long long nanoseconds, long kilobytes) {
    std::printf("floor done %lld %ld\n", nanoseconds, kilobytes);
    std::fflush(stdout);
}

void reportDone(long long nanoseconds) {
    reportDone(nanoseconds, peakKilobytes());
}

int openFile(const char* name) {
    const int handle = ::open(name, O_RDONLY | O_CLOEXEC);
    if (handle < 0) fail(name);
    return handle;
}

// One positioned read of record k; true when all of it came.
bool readRecord(int handle, vesk::RecordBuffer& buffer, std::int64_t k) {
    const ssize_t got = ::pread(handle, buffer.data(), buffer.size(),
                                static_cast<off_t>((k - 1) * vesk::recordLength));
    if (got < 0) fail("pread");
    return got == vesk::recordLength;
}

void countRecords(const char* name) {
    const auto start = Clock::now();
    const int handle = openFile(name);
    vesk::RecordBuffer buffer{};
    for (std::int64_t k = 2; readRecord(handle, buffer, k); ++k) {
    }
    ::close(handle);
    reportDone(nanosecondsSince(start));
}

void readBlocks(const char* name) {
    const auto start = Clock::now();
    const int handle = openFile(name);
    std::vector<char> block(static_cast<std::size_t>(vesk::blockRecords * vesk::recordLength));
    for (;;) {
        const ssize_t got = ::read(handle, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail("read");
        if (got == 0) break;
    }
    ::close(handle);
    reportDone(nanosecondsSince(start));
}

void readAllRecords(const char* name) {
    const int handle = openFile(name);
    struct stat status {};
    if (::fstat(handle, &status) != 0) fail("fstat");
    const std::int64_t whole = status.st_size / vesk::recordLength;
    vesk::RecordBuffer buffer{};
    for (std::int64_t k = 1; k <= whole; ++k) readRecord(handle, buffer, k);
    ::close(handle);
}

// The system's sort found on PATH and run on handles opened here, as the survey runs it.
void runSort() {
    const std::optional<std::string> sort = vesk::findOnPath("sort");
    if (!sort) fail("sort not found on PATH");
    const int input = ::open(vesk::bench::floorTextsName, O_RDONLY | O_CLOEXEC);
    const int output = ::open(vesk::bench::floorSortedName,
                              O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (input < 0 || output < 0) fail("open");
    if (!vesk::runOnDescriptors(*sort, {"sort"}, input, output).succeeded()) fail("sort");
    ::close(input);
    ::close(output);
}

void survey(const char* name) {
    const auto start = Clock::now();
    readAllRecords(name);
    runSort();
    reportDone(nanosecondsSince(start));
}

// Each read is timed on its own; the median is the floor of one browser step.
void step(const char* name, int steps) {
    const int handle = openFile(name);
    vesk::RecordBuffer buffer{};
    std::vector<long long> times;
    for (const std::int64_t k : vesk::bench::browsedRecords(steps)) {
        const auto start = Clock::now();
        readRecord(handle, buffer, k);
        times.push_back(nanosecondsSince(start));
    }
    ::close(handle);
    if (times.empty()) {
        reportDone(0);
        return;
    }
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    reportDone(*middle);
}

// The least a program can do to show that a key arrived: one read, one short line written.
void echo() {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) fail("tcgetattr");
    termios raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    std::printf("ready\r\n");
    std::fflush(stdout);
    std::array<char, 64> keys{};
    for (long count = 1;; ++count) {
        const ssize_t got = ::read(STDIN_FILENO, keys.data(), keys.size());
        if (got <= 0 || std::string_view{keys.data(), static_cast<std::size_t>(got)} == "q") break;
        std::printf("\rstep %ld", count);
        std::fflush(stdout);
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

// From the fork to the end of the wait; a run that does not end with status 0 fails.
void runQuietly(char** arguments) {
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink < 0) fail("/dev/null");
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        if (::dup2(sink, STDOUT_FILENO) < 0 || ::dup2(sink, STDERR_FILENO) < 0) ::_exit(126);
        ::execvp(arguments[0], arguments);
        ::_exit(127);
    }
    int status = 0;
    rusage resources{};
    while (::wait4(child, &status, 0, &resources) < 0) {
        if (errno != EINTR) fail("wait4");
    }
    const long long nanoseconds = nanosecondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "vesk-floor: %s ended with status %d\n", arguments[0], status);
        std::exit(1);
    }
    reportDone(nanoseconds, resources.ru_maxrss);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const std::string_view mode = arguments.empty() ? "" : arguments[0];
    if (mode == "blocks" && arguments.size() == 2) {
        readBlocks(argv[2]);
    } else if (mode == "count" && arguments.size() == 2) {
        countRecords(argv[2]);
    } else if (mode == "survey" && arguments.size() == 2) {
        survey(argv[2]);
    } else if (mode == "step" && arguments.size() == 3) {
        step(argv[2], std::atoi(argv[3]));
    } else if (mode == "echo" && arguments.size() == 1) {
        echo();
    } else if (mode == "run" && arguments.size() >= 2) {
        runQuietly(argv + 2);
    } else {
        std::fputs(usage, stderr);
        return 2;
    }
    return 0;
}
