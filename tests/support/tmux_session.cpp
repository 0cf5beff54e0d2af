/*
 * Drives a private tmux server through short-lived tmux clients, whose standard output and exit
 * status are the answers. startSession comes first: it settles the socket name, the file paths and
 * the server's pid that the other calls rely on. Keys, captures and formats then go to the fixed
 * target "vesk", and the wait functions repeat such questions through pollUntil. The command's
 * exit status comes back by a file instead of through tmux. killSession, which the destructor also
 * runs, ends the server and removes the session's files.
 */
#include "tmux_session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "processes.hpp"
#include "scratch_directory.hpp"

extern char** environ;

namespace vesk::testing {

namespace {

namespace fs = std::filesystem;

// Paces settledSize alone; pollUntil has its own 50 ms in the header, so a change here does not
// reach the other waits.
constexpr std::chrono::milliseconds pollInterval{50};

struct CommandResult {
    // Stays -1 when the pipe or the spawn failed, so such a command never looks like a success.
    int status = -1;
    std::string output;
};

// The environment of every tmux command: outside any tmux the test itself may run in, and in a
// UTF-8 locale, so that the server and the capture keep the glyphs.
std::vector<std::string> tmuxEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable{*entry};
        // The inherited LANG and LC_ALL are dropped because a lookup commonly takes the first of
        // two entries with one name, and the ones appended below would lose.
        if (variable.starts_with("TMUX=") || variable.starts_with("TMUX_PANE=") ||
            variable.starts_with("LANG=") || variable.starts_with("LC_ALL=")) {
            continue;
        }
        variables.emplace_back(variable);
    }
    variables.emplace_back("LANG=C.UTF-8");
    // LC_ALL outranks the single LC_ categories, which the loop lets through.
    variables.emplace_back("LC_ALL=C.UTF-8");
    return variables;
}

// The pointers borrow the strings' own storage: `texts` must outlive them and stay unchanged until
// the spawn. The closing null is the end mark that argv and envp need.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs a program found on PATH, without a shell, and collects its standard output.
CommandResult runProgram(std::vector<std::string> arguments) {
    std::array<int, 2> ends{};
    // Close-on-exec keeps both ends out of the child, except for the copy that dup2 makes as its
    // standard output.
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // The client must not read from the terminal or pipe that the test itself was started with.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> environment = tmuxEnvironment();
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);
    pid_t child = 0;
    // posix_spawnp returns the error number itself, 0 for success, and does not report through
    // errno.
    const int failure = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    CommandResult result;
    if (failure == 0) {
        // Reading comes before waiting: a child that had filled the pipe would block in its write
        // and never exit. The end of the output shows only because this process has already closed
        // its own writing end.
        result.output = readAll(ends[0]);
        result.status = awaitExit(child);
    }
    ::close(ends[0]);
    return result;
}

CommandResult tmux(const TmuxSession& session, std::vector<std::string> arguments) {
    // Options of tmux itself must stand before the subcommand, hence the insertion at the front.
    arguments.insert(arguments.begin(), {"tmux", "-u", "-L", session.socket});
    return runProgram(std::move(arguments));
}

// The pid keeps test processes running side by side apart, the counter the sessions within one:
// process 4321 gets vesk-test-4321-1, then vesk-test-4321-2.
std::string uniqueSocketName() {
    static std::atomic<int> counter{0};
    return "vesk-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// Read when the server starts: before the window exists, so that the pane has its full 25 rows,
// keeps its exit status, and runs its command through the one shell every test expects.
void writeConfig(const fs::path& file, const std::string& term, WindowSize size) {
    // The stream closes on return, so the file is complete before startSession launches the server
    // that reads it.
    std::ofstream config(file);
    config << "set -g status off\n"
           << "set -g remain-on-exit on\n"
           << "set -g default-shell /bin/sh\n"
           << "set -g default-size " << size.columns << "x" << size.rows << "\n";
    if (!term.empty()) config << "set -g default-terminal " << shellQuoted(term) << "\n";
}

// A final newline starts no further row, but empty rows in between count: "a\n\nb\n" gives "a", ""
// and "b". Empty text gives no rows.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string hexByte(char byte) {
    std::array<char, 3> digits{};
    // Without the cast a signed char of 0xDC would widen to ffffffdc and be cut to "ff" by the
    // three-character buffer; with it the result is "dc".
    std::snprintf(digits.data(), digits.size(), "%02x", static_cast<unsigned char>(byte));
    return digits.data();
}

// The status the pane's shell wrote once the command had ended, if it has.
std::optional<int> writtenStatus(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    // getline sets eof only when it finds no newline, so "13" alone is refused: it may be the
    // start of "130\n". A file not there yet fails the same way.
    if (!std::getline(in, line) || in.eof()) return std::nullopt;  // not yet wholly written
    return std::stoi(line);
}

}  // namespace

bool tmuxInstalled() {
    static const bool installed = runProgram({"tmux", "-V"}).status == 0;
    return installed;
}

TmuxSession::~TmuxSession() {
    killSession(*this);
}

bool startSession(TmuxSession& session, const fs::path& directory, const std::string& command,
                  const std::string& term, WindowSize size) {
    session.socket = uniqueSocketName();
    session.configFile = fs::temp_directory_path() / (session.socket + ".conf");
    session.statusFile = fs::temp_directory_path() / (session.socket + ".status");
    writeConfig(session.configFile, term, size);
    // SIGINT is caught rather than ignored, so that the command still gets its default action.
    const std::string wrapped =
        "trap : INT; (" + command + "); echo $? > " + shellQuoted(session.statusFile.string());
    // The parentheses in `wrapped` hold the command's own exit in a subshell. wrappedProgram ends
    // in `exit $status`, which would otherwise end the pane's shell before echo wrote the status
    // file.
    const CommandResult started =
        tmux(session, {"-f", session.configFile.string(), "new-session", "-d", "-s", "vesk", "-x",
                       std::to_string(size.columns), "-y", std::to_string(size.rows), "-c",
                       directory.string(), "-e", "LANG=C.UTF-8", "-e", "LC_ALL=C.UTF-8", wrapped});
    session.running = started.status == 0;
    if (session.running) {
        std::string socket = tmux(session, {"display-message", "-p", "#{socket_path}"}).output;
        if (socket.ends_with('\n')) socket.pop_back();
        session.socketFile = socket;
        // atoi makes 0 of an empty answer, which killSession takes as a pid it does not know.
        session.server =
            std::atoi(tmux(session, {"display-message", "-p", "#{pid}"}).output.c_str());
    }
    return session.running;
}

void sendKeys(const TmuxSession& session, const std::vector<std::string>& keys) {
    std::vector<std::string> arguments{"send-keys", "-t", "vesk"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    tmux(session, arguments);
}

void sendText(const TmuxSession& session, std::string_view text) {
    // With -l tmux types the word "Enter" as five letters instead of pressing the key.
    tmux(session, {"send-keys", "-t", "vesk", "-l", std::string{text}});
}

void sendBytes(const TmuxSession& session, std::string_view bytes) {
    std::vector<std::string> arguments{"send-keys", "-t", "vesk", "-H"};
    // One argument for each byte: an up arrow, ESC [ A, goes as 1b 5b 41.
    for (char byte : bytes) arguments.push_back(hexByte(byte));
    tmux(session, arguments);
}

std::vector<std::string> capturePane(const TmuxSession& session, Capture capture) {
    std::vector<std::string> arguments{"capture-pane", "-p", "-t", "vesk"};
    const bool colours =
        capture == Capture::withColours || capture == Capture::withColoursAndHistory;
    const bool history =
        capture == Capture::withHistory || capture == Capture::withColoursAndHistory;
    if (colours) arguments.insert(arguments.end(), {"-e", "-N"});
    if (history) arguments.insert(arguments.end(), {"-S", "-"});
    return splitLines(tmux(session, arguments).output);
}

std::string paneFormat(const TmuxSession& session, const std::string& format) {
    std::string value = tmux(session, {"display-message", "-p", "-t", "vesk", format}).output;
    if (value.ends_with('\n')) value.pop_back();
    return value;
}

// The text must lie within one row; one that wraps onto the next is not found. With no patience at
// all the pane is still looked at once, which settledScreen uses.
bool waitForText(const TmuxSession& session, std::string_view text,
                 std::chrono::milliseconds patience) {
    return pollUntil(patience, [&] {
        for (const std::string& row : capturePane(session)) {
            if (row.find(text) != std::string::npos) return true;
        }
        return false;
    });
}

bool waitForRows(const TmuxSession& session, const std::vector<std::string>& rows,
                 std::chrono::milliseconds patience) {
    // The number of rows counts too, and the expected ones must have no trailing blanks, since a
    // plain capture drops them.
    return pollUntil(patience, [&] { return capturePane(session) == rows; });
}

bool waitForForeground(const TmuxSession& session, std::string_view name,
                       std::chrono::milliseconds patience) {
    // The whole answer is compared, with the newline tmux ends it with, so "sh" does not match a
    // longer name that contains it.
    const std::string expected = std::string{name} + "\n";
    return pollUntil(patience, [&] {
        return tmux(session, {"display-message", "-p", "-t", "vesk", "#{pane_current_command}"})
                   .output == expected;
    });
}

std::optional<int> waitForExit(const TmuxSession& session, std::chrono::milliseconds patience) {
    std::optional<int> status;
    pollUntil(patience, [&] {
        status = writtenStatus(session.statusFile);
        return status.has_value();
    });
    return status;
}

void resizeWindow(const TmuxSession& session, int columns, int rows) {
    tmux(session, {"resize-window", "-t", "vesk", "-x", std::to_string(columns), "-y",
                   std::to_string(rows)});
}

std::string paneTerminal(const TmuxSession& session) {
    return paneFormat(session, "#{pane_tty}");
}

bool waitForInputTaken(const TmuxSession& session, std::chrono::milliseconds patience) {
    // O_NOCTTY keeps the pane's terminal from becoming the controlling terminal of the test.
    const int terminal = ::open(paneTerminal(session).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return false;
    const bool taken = pollUntil(patience, [&] {
        int waiting = 0;
        // FIONREAD counts the bytes still unread in the terminal's input queue. A failing ioctl
        // counts as not yet taken.
        return ::ioctl(terminal, FIONREAD, &waiting) == 0 && waiting == 0;
    });
    ::close(terminal);
    return taken;
}

void recordOutput(const TmuxSession& session, const fs::path& file) {
    // tmux hands this command to a shell, so the path needs quoting.
    tmux(session, {"pipe-pane", "-O", "-t", "vesk", "cat >> " + shellQuoted(file.string())});
}

void stopRecording(const TmuxSession& session) {
    // Without a command, pipe-pane closes the pipe that is open.
    tmux(session, {"pipe-pane", "-t", "vesk"});
}

std::uintmax_t settledSize(const fs::path& file) {
    std::error_code missing;
    std::uintmax_t size = fs::file_size(file, missing);
    // Four equal readings in a row, 50 ms apart, make it settled, and a change starts the count
    // again: 100, 100, 140 needs four more readings of 140.
    for (int still = 0; still < 4;) {
        std::this_thread::sleep_for(pollInterval);
        const std::uintmax_t now = fs::file_size(file, missing);
        still = now == size ? still + 1 : 0;
        size = now;
    }
    // A missing file reads as the same error value each time and so settles too; the error code,
    // set afresh by each reading, turns it into 0.
    return missing ? 0 : size;
}

// Returns once the server has gone, so that what its end does to the pane's terminal has been
// done. SIGTERM is what kill-server sends the server, without a client that must reach it first.
void killSession(TmuxSession& session) {
    // The pid must be above 0 to be signalled: kill with pid 0 would reach the test's whole
    // process group.
    if (session.running && session.server <= 0) tmux(session, {"kill-server"});
    if (session.running && session.server > 0) {
        ::kill(session.server, SIGTERM);
        if (!processEnds(session.server, tmuxPatience)) {
            ::kill(session.server, SIGKILL);
            processEnds(session.server, tmuxPatience);
        }
    }
    // A second call, such as the destructor's after an explicit one, then signals nobody, even if
    // the pid has passed to another process.
    session.running = false;
    std::error_code ignored;
    if (!session.configFile.empty()) fs::remove(session.configFile, ignored);
    if (!session.statusFile.empty()) fs::remove(session.statusFile, ignored);
    if (!session.socketFile.empty()) fs::remove(session.socketFile, ignored);
}

// Inside single quotes only the quote itself is special, so it closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string wrappedProgram(const Wrapping& wrapping) {
    std::string command = "trap : INT; ";
    if (!wrapping.before.empty()) command += wrapping.before + "; ";
    // The binary's path goes in as $0 of the inner shell, so it needs no quoting within the
    // script. The status is saved at once, because the stty that follows would overwrite $?.
    command += "stty -g > stty.before; " + wrapping.environment +
               " sh -c 'echo $$ > vesk.pid; exec \"$0\"' " + shellQuoted(VESK_BINARY) +
               "; status=$?; stty -g > stty.after; ";
    if (!wrapping.after.empty()) command += wrapping.after + "; ";
    return command + "exit $status";
}

void expectModesRestored(const fs::path& directory) {
    const std::string before = fileBytes(directory / "stty.before");
    // Stops here, as two empty or missing notes would otherwise compare equal and pass.
    ASSERT_FALSE(before.empty()) << "the modes were not noted before the program";
    EXPECT_EQ(fileBytes(directory / "stty.after"), before) << "terminal modes";
}

void leaveProgram(const TmuxSession& session) {
    sendKeys(session, {"Escape", "Escape"});
}

std::vector<std::string> settledScreen(const TmuxSession& session, std::string_view shows) {
    std::vector<std::string> seen;
    pollUntil(tmuxPatience, [&] {
        std::vector<std::string> rows = capturePane(session, Capture::withColours);
        // Still means the same as the capture one poll earlier, so at least two are taken. The
        // text is looked for in a plain capture, since colour sequences could split it. When
        // patience runs out, the last capture is returned all the same.
        const bool settled = rows == seen && waitForText(session, shows, {});
        seen = std::move(rows);
        return settled;
    });
    return seen;
}

}  // namespace vesk::testing
