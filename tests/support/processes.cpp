/*
 * Decodes how child processes ended and finds running processes by scanning /proc. The waiting
 * functions repeat that scan until no process matches or their time is up, so they also work for
 * processes that are not children of the test.
 */
#include "processes.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

namespace vesk::testing {

// -1 is how system and pclose report their own failure, so it is sorted out before the macros take
// it for a wait status.
int exitStatus(int waitStatus) {
    if (waitStatus == -1) return -1;
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

int awaitExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return exitStatus(status);
}

int shellStatus(const std::string& command) {
    return exitStatus(std::system(command.c_str()));
}

namespace {

struct ProcessStatus {
    pid_t pid = 0;
    std::string name;
    char state = '?';
    pid_t group = 0;
};

// A process that ends while its file is read reads as nothing (the read fails with ESRCH, which a
// stream of the standard library would throw).
std::string statText(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return {};
    std::string text = readAll(descriptor);
    ::close(descriptor);
    return text;
}

// /proc/PID/stat: "pid (name) state ppid pgrp ...", where the name may hold blanks and brackets.
std::optional<ProcessStatus> processStatus(const std::filesystem::path& entry) {
    const std::string pid = entry.filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return {};
    const std::string text = statText(entry / "stat");
    const std::size_t open = text.find('(');
    // The last bracket ends the name, as the name may contain some: "7 (a) b) S 1 7" gives the
    // name "a) b", state S, parent 1 and group 7.
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    ProcessStatus status;
    // atoi stops at the blank after the number.
    status.pid = std::atoi(text.c_str());
    status.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    pid_t parent = 0;
    rest >> status.state >> parent >> status.group;
    return status;
}

template <typename Match>
std::vector<pid_t> liveProcesses(Match match) {
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::optional<ProcessStatus> status = processStatus(entry.path());
        // Z is a process that has ended but is not yet reaped, X a dead one.
        if (status && status->state != 'Z' && status->state != 'X' && match(*status)) {
            found.push_back(status->pid);
        }
    }
    return found;
}

}  // namespace

std::vector<pid_t> liveProcessesInGroup(pid_t group) {
    return liveProcesses([group](const ProcessStatus& status) { return status.group == group; });
}

// Linux cuts the name in stat to 15 characters, so a longer name finds nothing.
std::vector<pid_t> liveProcessesNamed(const std::string& name) {
    return liveProcesses([&name](const ProcessStatus& status) { return status.name == name; });
}

namespace {

template <typename Match>
bool noneLeft(Match match, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Scans before looking at the clock, so even a patience of zero gets one look.
        if (liveProcesses(match).empty()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

bool groupEnds(pid_t group) {
    return noneLeft([group](const ProcessStatus& status) { return status.group == group; },
                    std::chrono::seconds(1));
}

// A child that has ended counts as gone before anyone waits for it, so its status can still be
// collected afterwards.
bool processEnds(pid_t pid, std::chrono::milliseconds patience) {
    return noneLeft([pid](const ProcessStatus& status) { return status.pid == pid; }, patience);
}

std::string readAll(int descriptor) {
    std::string text;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        // An error other than an interruption ends the reading like the end of the file, and what
        // came before it is returned.
        if (got <= 0) return text;
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace vesk::testing
