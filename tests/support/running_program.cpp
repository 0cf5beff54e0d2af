/*
 * Starts a command with its output and errors on two pipes and lets a test read the output while
 * the command runs. Output bytes gather in pending_, from which lines() takes whole lines and
 * more() takes everything, so a partial line left by one call is still there for the next. Errors
 * are read only inside stop(), after the process has been reaped, so errors() is empty until then.
 * A pid_ of 0 means that there is no process to signal or wait for.
 */
#include "running_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "processes.hpp"

extern char** environ;

namespace vesk::testing {

RunningProgram::RunningProgram(const std::vector<std::string>& command) {
    int out[2];
    int err[2];
    // Close-on-exec keeps the original pipe ends out of the child, which gets just the copies made
    // on descriptors 1 and 2. Were the child to inherit the read end, closeOutput() would not
    // leave its pipe without a reader.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
        // The pointers borrow the strings of command, which outlive the spawn call.
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    if (::posix_spawnp(&pid_, arguments[0], &actions, nullptr, arguments.data(), environ) != 0) {
        pid_ = 0;
    }
    // The parent's write ends must be closed too, or a read would not see the end of the output
    // after the child is gone.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
}

RunningProgram::~RunningProgram() {
    if (pid_ != 0) stop(SIGKILL);
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

bool RunningProgram::readSome(std::chrono::milliseconds limit) {
    if (out_ < 0) return false;
    pollfd watched{out_, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(limit.count())) <= 0) return false;
    std::array<char, 65536> buffer{};
    const ssize_t got = ::read(out_, buffer.data(), buffer.size());
    // A timeout, an error and the end of the output all give false, so callers stop reading on any
    // of them.
    if (got <= 0) return false;
    pending_.append(buffer.data(), static_cast<std::size_t>(got));
    return true;
}

std::vector<std::string> RunningProgram::lines(std::size_t count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::string> whole;
    for (;;) {
        // With "a\nb\nc" pending and a count of 2, this takes "a" and "b" and leaves "c" for a
        // later call.
        for (std::size_t end;
             whole.size() < count && (end = pending_.find('\n')) != pending_.npos;) {
            whole.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Pending lines are taken before the time is checked, so even a limit of zero returns
        // those already read.
        if (whole.size() == count || left.count() <= 0 || !readSome(left)) return whole;
    }
}

std::string RunningProgram::more(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readSome(left)) break;
    }
    std::string text;
    text.swap(pending_);
    return text;
}

void RunningProgram::closeOutput() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

int RunningProgram::stop(int signal) {
    if (pid_ == 0) return -1;
    if (signal != 0) ::kill(pid_, signal);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Forgetting the pid makes a second stop() return -1 instead of signalling a number the system
    // may have given to another process.
    pid_ = 0;
    if (err_ >= 0) errors_ = readAll(err_);
    return status;
}

long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text{std::istreambuf_iterator<char>(stat), {}};
    // The command's name, in parentheses, may hold blanks: the fields are counted after it.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // The text after the name starts at field 3, the state, so fields 14 and 15 are the user and
    // system ticks.
    for (int number = 3; fields >> field && number <= 15; ++number) {
        if (number == 14 || number == 15) ticks += std::stol(field);
    }
    return ticks;
}

}  // namespace vesk::testing
