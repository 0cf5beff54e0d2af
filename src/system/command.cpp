#include "system/command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "system/error_codes.hpp"
#include "system/file_handle.hpp"
#include "system/run_time_report.hpp"
#include "system/signal_cleanup.hpp"

extern char** environ;

namespace vesk {

namespace {

// What a command may leave in a report; the rest of a runaway output is read and dropped.
constexpr std::size_t commandOutputLimit = 64 * 1024;

struct CommandPipe {
    FileHandle readEnd;
    FileHandle writeEnd;
};

// `name` says in a report what the pipe was for.
CommandPipe openPipe(const std::string& name) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) fileError(name, errno);
    return {FileHandle{ends[0]}, FileHandle{ends[1]}};
}

// The program and its arguments as execve takes them, made before the fork: the child may only
// make calls that are safe between fork and exec.
struct ExecArguments {
    std::vector<std::string> copies;
    std::vector<char*> argv;

    explicit ExecArguments(const std::vector<std::string>& arguments) : copies(arguments) {
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
    }
};

// The child starts with every signal at its default and none blocked, whatever the terminal
// handling of this program has set. In a process group of its own, the signals that the terminal
// sends to this program do not reach it: the program ends it itself, and should the program be
// killed outright the system ends the child (PR_SET_PDEATHSIG; a parent gone before that was set
// is not there to ask). Only calls that are safe after a fork; an exec that fails sends its errno
// back through `report`.
[[noreturn]] void becomeProgram(const char* path, char* const* argv, std::array<int, 3> standard,
                                pid_t parent, int report) {
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) ::sigaction(number, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int target = 0; target < 3; ++target) {
        const int source = standard[static_cast<std::size_t>(target)];
        const int done = source == target ? ::fcntl(source, F_SETFD, 0) : ::dup2(source, target);
        if (done < 0) break;
    }
    ::execve(path, argv, environ);
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// The errno an exec that failed sent back, or 0 once the report pipe closes at a successful exec.
int execError(int report) {
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(report, &error, sizeof error);
        if (got < 0 && errno == EINTR) continue;
        return got == static_cast<ssize_t>(sizeof error) ? error : 0;
    }
}

// Starts the program with the three standard descriptors given. Returns 0 or the errno; a child
// that could not become the program has been waited for. A pipe that cannot be made ends the
// program with the code of the errno table.
int spawn(pid_t& child, const std::string& path, const std::vector<std::string>& arguments,
          std::array<int, 3> standard) {
    const ExecArguments exec(arguments);
    CommandPipe report = openPipe("pipe to start " + arguments.at(0));
    const pid_t parent = ::getpid();
    child = ::fork();
    if (child < 0) return errno;
    if (child == 0) {
        becomeProgram(path.c_str(), exec.argv.data(), standard, parent, report.writeEnd.get());
    }
    // Also here, so that the group is there whichever of the two runs first.
    ::setpgid(child, child);
    report.writeEnd.reset();
    const int error = execError(report.readEnd.get());
    if (error != 0) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return error;
}

using Chunk = std::array<char, 4096>;

// One read of what is there, through interruptions: 0 at the end, -1 on an error.
ssize_t readSome(int descriptor, Chunk& chunk) {
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Standard input when it is a terminal, whose hang-up must not wait for a long command to end. A
// terminal that hung up before the question answers it with EIO: it is watched all the same, and
// its poll tells of the hang-up at once.
int watchedTerminal() {
    return ::isatty(STDIN_FILENO) != 0 || errno == EIO ? STDIN_FILENO : -1;
}

bool hungUp(const pollfd& watched) {
    return watched.fd >= 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Reads the pipe to its end. Should the terminal hang up meanwhile, the program ends as by its
// hang-up, at once: SIGHUP, whose handling ends the child too (with SIGHUP ignored, the wait goes
// on). Only a hang-up is asked of the terminal, never its keys, which stay for the program.
std::string collectOutput(int readEnd) {
    std::string output;
    Chunk chunk{};
    std::array<pollfd, 2> watched{pollfd{readEnd, POLLIN, 0}, pollfd{watchedTerminal(), 0, 0}};
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            // Without poll, the pipe alone is read to its end.
            watched[0].revents = POLLIN;
            watched[1].fd = -1;
        }
        if (hungUp(watched[1])) {
            ::raise(SIGHUP);
            watched[1].fd = -1;
        }
        if (watched[0].revents == 0) continue;
        const ssize_t got = readSome(readEnd, chunk);
        if (got <= 0) return output;
        const auto room = commandOutputLimit - output.size();
        output.append(chunk.data(), std::min(static_cast<std::size_t>(got), room));
    }
}

struct ChildEnd {
    int waitError = 0;  // errno of a failed wait: how the child ended is not known
    int status = 0;
};

// A started child, ended and waited for whatever way the wait for it is left; while it runs, an
// ending signal ends it too (signal_cleanup).
class RunningChild {
  public:
    explicit RunningChild(pid_t child) : child_(child) { watchChild(child); }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
    ~RunningChild() {
        if (child_ == 0) return;
        const EndingSignalsHeld held;
        endChildGroup(child_);
        forgetChild();
    }

    // Waits for the end without taking the child's status, so that an ending signal meanwhile
    // still finds the child to wait for; the status is taken once the child is no longer watched.
    ChildEnd awaitEnd() {
        ChildEnd end;
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            end.waitError = errno;
            break;
        }
        const EndingSignalsHeld held;
        forgetChild();
        const pid_t child = std::exchange(child_, 0);
        while (end.waitError == 0 && ::waitpid(child, &end.status, 0) < 0) {
            if (errno != EINTR) end.waitError = errno;
        }
        return end;
    }

  private:
    pid_t child_;
};

std::string firstLine(const std::string& text) {
    // Without a line break find gives npos, and substr then returns the whole text.
    return text.substr(0, text.find('\n'));
}

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    // Directories often carry the execute permission too, so the regular file test is needed
    // beside access.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string searchPath() {
    if (const char* path = std::getenv("PATH")) return path;
    // The size counts the terminating NUL; 0 means that the system has no such value.
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return "/bin:/usr/bin";
    std::string fallback(size, '\0');
    ::confstr(_CS_PATH, fallback.data(), size);
    fallback.pop_back();  // the terminating NUL
    return fallback;
}

}  // namespace

std::optional<std::string> findOnPath(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    const std::string path = searchPath();
    // With "/bin:/usr/bin", 13 characters long, the entries start at 0 and 5; after the second,
    // start is 14 and the loop ends.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string entry = path.substr(start, end - start);
        // Moves on before the test below, so that a skipped entry cannot be looked at again.
        start = end + 1;
        if (!entry.starts_with('/')) continue;
        std::string candidate = entry;
        if (!candidate.ends_with('/')) candidate += '/';
        candidate += name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

CommandOutcome runOnDescriptors(const std::string& path, const std::vector<std::string>& arguments,
                                int input, int output) {
    CommandOutcome outcome;
    CommandPipe errors = openPipe("pipe from " + arguments.at(0));
    std::optional<RunningChild> running;
    {
        // No moment in which the child runs and an ending signal would not end it.
        const EndingSignalsHeld held;
        pid_t child = 0;
        outcome.startError = spawn(child, path, arguments, {input, output, errors.writeEnd.get()});
        if (outcome.startError == 0) running.emplace(child);
    }
    errors.writeEnd.reset();
    if (outcome.startError != 0) return outcome;
    outcome.firstErrorLine = firstLine(collectOutput(errors.readEnd.get()));
    const ChildEnd end = running->awaitEnd();
    outcome.waitError = end.waitError;
    if (end.waitError != 0) return outcome;
    if (WIFEXITED(end.status)) outcome.exitStatus = WEXITSTATUS(end.status);
    if (WIFSIGNALED(end.status)) outcome.signal = WTERMSIG(end.status);
    return outcome;
}

int startErrorCode(int error) {
    const int code = errorCodeFor(error);
    return code == outOfMemory || code == tooManyFiles ? code : illegalFunctionCall;
}

std::string failureText(std::string_view name, const CommandOutcome& outcome) {
    std::string text{name};
    text += ": ";
    if (outcome.startError != 0) return text + std::strerror(outcome.startError);
    if (outcome.waitError != 0)
        return text + "cannot wait for it: " + std::strerror(outcome.waitError);
    if (outcome.signal != 0) return text + "killed by signal " + std::to_string(outcome.signal);
    text += "exit status " + std::to_string(outcome.exitStatus);
    if (!outcome.firstErrorLine.empty()) text += ": " + outcome.firstErrorLine;
    return text;
}

}  // namespace vesk
