/*
 * Speaks tmux's control protocol over two pipes, one command and one reply at a time. startTmux
 * brings up the server, forks the client and discards the answer to its attach; from then on
 * tmuxCommand writes a line and reads up to the matching block before it returns. That strict
 * alternation is what pairs replies with commands, so two threads can't share one Tmux at the same
 * time. stopTmux goes round tmuxCommand, because a server that is being killed can't be counted on
 * to reply.
 */
#include "tmux_control.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace vesk::bench {

namespace fs = std::filesystem;

namespace {

// Between two looks at the screen: short beside every phase, long enough to leave the server time
// for the program's output.
constexpr std::chrono::microseconds pollGap{200};

// No status line, so that a window is all pane; dead panes stay readable.
constexpr const char* configuration =
    "set -g status off\n"
    "set -g default-size 80x25\n"
    "set -g remain-on-exit on\n"
    "set -g history-limit 100\n";

[[noreturn]] void failWith(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void writeAll(int handle, std::string_view text) {
    // A pipe may take only part of the text; the view shrinks by what went and the rest is tried
    // again.
    while (!text.empty()) {
        const ssize_t done = ::write(handle, text.data(), text.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) failWith("writing to tmux");
        text.remove_prefix(static_cast<std::size_t>(done));
    }
}

std::string readLine(Tmux& tmux) {
    for (;;) {
        // Leftovers come first, as one read may bring several lines: a read of two and a half
        // lines serves two calls and leaves the half in `unread`.
        const auto end = tmux.unread.find('\n');
        if (end != std::string::npos) {
            std::string line = tmux.unread.substr(0, end);
            tmux.unread.erase(0, end + 1);
            return line;
        }
        std::array<char, 8192> chunk{};
        const ssize_t got = ::read(tmux.replies, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::runtime_error("the tmux control client has gone");
        tmux.unread.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

// A reply block: "%begin TIME NUMBER FLAGS", the lines, then "%end ..." or "%error ...". Flags 1
// mark the answer to a command of ours, flags 0 the client's own attach; lines outside blocks are
// notifications.
struct Block {
    bool ours = false;
    bool failed = false;
    std::vector<std::string> lines;
};

Block readBlock(Tmux& tmux) {
    std::string begin = readLine(tmux);
    while (!begin.starts_with("%begin ")) begin = readLine(tmux);
    Block block;
    block.ours = begin.ends_with(" 1");
    for (std::string line = readLine(tmux); !line.starts_with("%end "); line = readLine(tmux)) {
        if (line.starts_with("%error ")) {
            block.failed = true;
            break;
        }
        block.lines.push_back(std::move(line));
    }
    return block;
}

std::vector<std::string> readReply(Tmux& tmux) {
    for (;;) {
        Block block = readBlock(tmux);
        if (!block.ours) continue;
        if (block.failed) {
            // In a failed block the lines gathered before %error are tmux's message, and the first
            // of them goes into the exception.
            throw std::runtime_error("tmux: " +
                                     (block.lines.empty() ? "failed" : block.lines.front()));
        }
        return std::move(block.lines);
    }
}

// Commands that need a client fail until the attach is answered.
void awaitAttach(Tmux& tmux) {
    // Takes blocks up to and including the first that is not ours. It must run before any command
    // is sent, or that command's reply would be thrown away here.
    while (readBlock(tmux).ours) {
    }
}

pid_t startClient(Tmux& tmux) {
    int down[2];
    int up[2];
    // Close-on-exec keeps the client from inheriting the original pipe ends; the copies that dup2
    // makes lack the flag and survive. With the write end of its own input still open, the client
    // would never see that input end.
    if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) failWith("pipe");
    std::array<std::string, 7> words{"tmux", "-S", tmux.socket, "-C", "attach", "-t", tmux.session};
    // One slot more than there are words: execvp needs the null at the end.
    std::array<char*, 8> argv{};
    for (std::size_t i = 0; i < words.size(); ++i) argv[i] = words[i].data();
    const pid_t child = ::fork();
    if (child < 0) failWith("fork");
    if (child == 0) {
        ::dup2(down[0], STDIN_FILENO);
        ::dup2(up[1], STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(down[0]);
    ::close(up[1]);
    tmux.commands = down[1];
    tmux.replies = up[0];
    return child;
}

std::string screenText(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += "  |" + row + "\n";
    return text;
}

}  // namespace

void startTmux(Tmux& tmux, const fs::path& scratch, int windows) {
    tmux.socket = (scratch / "tmux.socket").string();
    tmux.session = "bench";
    const fs::path config = scratch / "tmux.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // tmux reads it.
    std::ofstream(config) << configuration;
    const ChildRun server =
        runChild({"tmux", "-S", tmux.socket, "-f", config.string(), "new-session", "-d", "-s",
                  tmux.session, "-x", "80", "-y", "25"},
                 scratch);
    if (server.status != 0) throw std::runtime_error("cannot start a tmux server");
    tmux.client = startClient(tmux);
    awaitAttach(tmux);
    // Without this flag tmux would also send what the panes print down the reply pipe, as
    // notifications.
    tmuxCommand(tmux, "refresh-client -f no-output");
    // new-session has already made window 0, so `windows` = 3 adds 1 and 2.
    for (int window = 1; window < windows; ++window) {
        tmuxCommand(tmux, "new-window -d -t " + paneTarget(tmux, window));
    }
}

void stopTmux(Tmux& tmux) {
    if (tmux.client < 0) return;
    const std::string kill = "kill-server\n";
    if (::write(tmux.commands, kill.data(), kill.size()) < 0) {
        // The server is gone already; the client ends with it.
    }
    ::close(tmux.commands);
    std::array<char, 4096> chunk{};
    // Reads to the end of file, so that the client can't stall on a full pipe while waitpid waits
    // for it.
    while (::read(tmux.replies, chunk.data(), chunk.size()) > 0) {
    }
    ::close(tmux.replies);
    int status = 0;
    ::waitpid(tmux.client, &status, 0);
    tmux.client = -1;
    // In case the client was gone before it could pass the command on.
    runChild({"tmux", "-S", tmux.socket, "kill-server"}, {});
}

std::vector<std::string> tmuxCommand(Tmux& tmux, const std::string& command) {
    // The newline ends the command, so `command` may hold none itself: a second line would bring a
    // second reply, which the next call would take for its own.
    writeAll(tmux.commands, command + "\n");
    return readReply(tmux);
}

std::string paneTarget(const Tmux& tmux, int window) {
    return tmux.session + ":" + std::to_string(window);
}

// Single quotes keep the command whole for tmux, which hands it to the shell.
void respawnPane(Tmux& tmux, int window, const fs::path& directory,
                 const std::string& shellCommand) {
    if (shellCommand.find('\'') != std::string::npos) {
        throw std::invalid_argument("a pane command may not hold a single quote");
    }
    // -k ends whatever still runs in the pane; without it tmux refuses to respawn a live one.
    tmuxCommand(tmux, "respawn-pane -k -t " + paneTarget(tmux, window) + " -c " +
                          directory.string() + " '" + shellCommand + "'");
}

void sendKey(Tmux& tmux, int window, std::string_view keyName) {
    // The reply says that tmux took the key, not that the program has acted on it; awaitScreen
    // finds that out.
    tmuxCommand(tmux, "send-keys -t " + paneTarget(tmux, window) + " " + std::string{keyName});
}

pid_t panePid(Tmux& tmux, int window) {
    // The format is quoted because tmux can read a bare # as the start of a comment.
    const auto lines =
        tmuxCommand(tmux, "display-message -p -t " + paneTarget(tmux, window) + " '#{pane_pid}'");
    if (lines.empty()) throw std::runtime_error("tmux gave no pane pid");
    return static_cast<pid_t>(std::stol(lines.front()));
}

Clock::time_point awaitScreen(Tmux& tmux, int window, int first, int last, const ScreenTest& done,
                              std::chrono::seconds patience) {
    const std::string capture = "capture-pane -p -t " + paneTarget(tmux, window) + " -S " +
                                std::to_string(first) + " -E " + std::to_string(last);
    const auto deadline = Clock::now() + patience;
    for (;;) {
        const std::vector<std::string> rows = tmuxCommand(tmux, capture);
        // Taken before the test runs, so the test's own cost stays out of the figure.
        const auto seen = Clock::now();
        // Comes before the deadline check, so a screen that passes is accepted even when it is
        // late.
        if (done(rows)) return seen;
        stopIfInterrupted();
        if (seen > deadline) {
            throw std::runtime_error(
                "the terminal did not show what was awaited; it shows\n" +
                screenText(tmuxCommand(tmux, "capture-pane -p -t " + paneTarget(tmux, window))));
        }
        std::this_thread::sleep_for(pollGap);
    }
}

}  // namespace vesk::bench
