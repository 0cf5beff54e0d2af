/*
 * Runs commands through fork and exec with their output collected over a pipe, and reads the
 * figures of a live process from /proc. The pipe is read to its end before the child is waited
 * for, since a child that fills the pipe would otherwise block while the parent waits for it.
 * Failed system calls in the parent become exceptions, while a failed start in the child shows in
 * its exit status. Signals set a flag that stopIfInterrupted turns into an exception.
 */
#include "processes.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesk::bench {

namespace {

// Call this straight after the failed call, before anything else can change errno.
[[noreturn]] void failWith(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// In the child, between fork and exec: nothing here may allocate.
[[noreturn]] void becomeProgram(std::vector<char*>& argv, const char* directory, int output) {
    const int input = ::open("/dev/null", O_RDONLY);
    if (input >= 0) ::dup2(input, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    // The exit status tells a failed change of directory (126) from a failed exec (127). _exit
    // leaves the stream buffers copied from the parent unwritten.
    if (directory[0] != '\0' && ::chdir(directory) != 0) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// The end of the file comes once all write ends are closed, so the parent must close its own
// before calling this. A read error other than EINTR also ends the text.
std::string drain(int handle) {
    std::string text;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = ::read(handle, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

std::string procFile(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    if (!in) throw std::runtime_error("process " + std::to_string(pid) + " is gone");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The one thing a signal handler may touch.
volatile std::sig_atomic_t interruptSignal = 0;

extern "C" void noteInterrupt(int signal) {
    interruptSignal = signal;
}

}  // namespace

double secondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

ChildRun runChild(const std::vector<std::string>& arguments,
                  const std::filesystem::path& directory) {
    // execvp takes pointers to writable characters, hence the copy. The pointers and the path are
    // made before the fork, because the child may not allocate.
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string place = directory.string();
    int ends[2];
    // Both ends close at exec, but the copies dup2 makes on the standard streams do not carry the
    // flag and stay open.
    if (::pipe2(ends, O_CLOEXEC) != 0) failWith("pipe");

    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) failWith("fork");
    if (child == 0) becomeProgram(argv, place.c_str(), ends[1]);
    ::close(ends[1]);
    ChildRun run;
    run.output = drain(ends[0]);
    ::close(ends[0]);
    while (::waitpid(child, &run.status, 0) < 0) {
        if (errno != EINTR) failWith("waitpid");
    }
    run.seconds = secondsBetween(start, Clock::now());
    return run;
}

std::string firstLineOf(const std::vector<std::string>& arguments) {
    try {
        const ChildRun run = runChild(arguments, {});
        // Without a line break find gives npos, and substr then returns the whole output.
        return run.output.substr(0, run.output.find('\n'));
    } catch (const std::runtime_error&) {
        return {};
    }
}

// Fields 14 and 15 of the stat line, counted after the command name in parentheses, which may
// itself hold blanks.
double cpuSeconds(pid_t pid) {
    const std::string line = procFile(pid, "stat");
    // Two characters past the last parenthesis begins field 3. The loop skips fields 3 to 13, and
    // the sum is in clock ticks: at 100 a second, 150 + 50 ticks make 2 s.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 14; ++i) fields >> field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long peakResidentKilobytes(pid_t pid) {
    std::istringstream lines(procFile(pid, "status"));
    std::string name;
    long kilobytes = 0;
    while (lines >> name) {
        if (name == "VmHWM:") {
            lines >> kilobytes;
            return kilobytes;
        }
        lines.ignore(1 << 16, '\n');
    }
    throw std::runtime_error("no VmHWM for process " + std::to_string(pid));
}

void catchInterrupts() {
    // The flags stay zero, without SA_RESTART, so a signal can break off a blocking call with
    // EINTR; drain and the waitpid loop therefore try again.
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void stopIfInterrupted() {
    if (interruptSignal != 0) throw std::runtime_error("interrupted");
}

}  // namespace vesk::bench
