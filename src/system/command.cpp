/*
 * Finds a program on PATH, runs it as a child process and puts the result into words.
 * runOnDescriptors makes a pipe for standard error, spawns the child, reads the pipe to its end
 * and only then waits for the exit status. A child that cannot be started is recorded in the
 * outcome, which failureText can describe later; a pipe that cannot be made goes to fatalError at
 * once.
 */
#include "system/command.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "system/error_codes.hpp"
#include "system/file_handle.hpp"
#include "system/run_time_report.hpp"

extern char** environ;

namespace vesk {

namespace {

// What a command may leave in a report; the rest of a runaway output is read and dropped.
constexpr std::size_t commandOutputLimit = 64 * 1024;

struct CommandPipe {
    FileHandle readEnd;
    FileHandle writeEnd;
};

CommandPipe openPipe() {
    int ends[2];
    // Close-on-exec keeps both ends out of the started program. The copy that dup2 puts on
    // descriptor 2 does not inherit the flag, so standard error stays open there.
    if (::pipe2(ends, O_CLOEXEC) != 0) fatalError(startErrorCode(errno), std::strerror(errno));
    return {FileHandle{ends[0]}, FileHandle{ends[1]}};
}

// The child starts with every signal at its default and none blocked, whatever the terminal
// handling of this program has set.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};

    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        // Without these two flags posix_spawn would ignore the signal sets stored above.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    // A copy would have the destructor destroy the same two POSIX objects twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// Starts the program with the three standard descriptors given. Returns 0 or the errno.
int spawn(pid_t& child, const std::string& path, const std::vector<std::string>& arguments,
          std::array<int, 3> standard) {
    SpawnSetup setup;
    for (std::size_t target = 0; target < standard.size(); ++target)
        posix_spawn_file_actions_adddup2(&setup.actions, standard[target],
                                         static_cast<int>(target));
    // posix_spawn wants pointers to non-const characters, so argv points into these copies, which
    // must stay unchanged until the call is over. The null pointer marks the end of the list.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The error number is the return value itself; errno is not used for it.
    return posix_spawn(&child, path.c_str(), &setup.actions, &setup.attributes, argv.data(),
                       environ);
}

std::string collectOutput(int readEnd) {
    std::string output;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = readAll(readEnd, chunk.data(), chunk.size());
        if (got <= 0) return output;
        // Once 65,536 bytes are kept, room is 0 and nothing more is appended, but reading goes on:
        // a child facing a full pipe would block and never exit.
        const auto room = commandOutputLimit - output.size();
        output.append(chunk.data(), std::min(static_cast<std::size_t>(got), room));
    }
}

int awaitChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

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
    CommandPipe errors = openPipe();
    pid_t child = 0;
    outcome.startError = spawn(child, path, arguments, {input, output, errors.writeEnd.get()});
    // The parent must give up its own write end before reading, or the pipe would never report its
    // end.
    errors.writeEnd.reset();
    if (outcome.startError != 0) return outcome;
    outcome.firstErrorLine = firstLine(collectOutput(errors.readEnd.get()));
    const int status = awaitChild(child);
    // After a signal exitStatus keeps its -1, so succeeded() is false.
    if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
}

int startErrorCode(int error) {
    return error == ENOMEM ? outOfMemory : illegalFunctionCall;
}

std::string failureText(std::string_view name, const CommandOutcome& outcome) {
    std::string text{name};
    text += ": ";
    // A failed start comes first because exitStatus and signal then hold only their initial
    // values.
    if (outcome.startError != 0) return text + std::strerror(outcome.startError);
    if (outcome.signal != 0) return text + "killed by signal " + std::to_string(outcome.signal);
    text += "exit status " + std::to_string(outcome.exitStatus);
    if (!outcome.firstErrorLine.empty()) text += ": " + outcome.firstErrorLine;
    return text;
}

}  // namespace vesk
