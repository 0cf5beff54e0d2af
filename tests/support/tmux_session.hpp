// Driving the real program on a real terminal: a tmux server of its own, on a private socket, with
// one window of exactly 80 x 25 (or another size) that runs a shell command. Keys go in with
// send-keys, the screen comes back with capture-pane, the pane stays on show after its command
// ends, and the command's exit status is written to a file of the session's (tmux's own
// pane_dead_status can stay empty when the pane's output ends before the command's status is
// collected).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vesk::testing {

inline constexpr std::chrono::milliseconds tmuxPatience{20000};

bool tmuxInstalled();

// The server lives as long as the object.
struct TmuxSession {
    std::string socket;  // the name given to tmux -L
    std::filesystem::path configFile;
    std::filesystem::path statusFile;
    std::filesystem::path socketFile;  // left behind by a killed server unless removed
    pid_t server = 0;                  // the server's process, once it has started
    bool running = false;

    TmuxSession() = default;
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;
    ~TmuxSession();
};

struct WindowSize {
    int columns = 80;
    int rows = 25;
};

// Starts the server and its window, 80 x 25 unless told otherwise, running `command` through
// /bin/sh in `directory` with a UTF-8 locale. Ctrl-C typed in the pane reaches the command, not
// the shell around it. An empty `term` leaves TERM at tmux's default. False when tmux refused.
bool startSession(TmuxSession& session, const std::filesystem::path& directory,
                  const std::string& command, const std::string& term = {}, WindowSize size = {});

// Named keys as tmux spells them: "Escape", "F1", "Right", "Home", "C-c", "Enter".
void sendKeys(const TmuxSession& session, const std::vector<std::string>& keys);
// Text typed as it is.
void sendText(const TmuxSession& session, std::string_view text);
// Bytes exactly as given, as a terminal would send them.
void sendBytes(const TmuxSession& session, std::string_view bytes);

enum class Capture {
    text,         // the rows on show, trailing blanks dropped
    withColours,  // the rows on show with the escape sequences of their colours and attributes,
                  // trailing blanks kept
    withHistory,  // as text, after the rows that have scrolled off the top
    withColoursAndHistory,  // with colours, after the rows that have scrolled off the top
};

// The pane's rows, top first.
std::vector<std::string> capturePane(const TmuxSession& session, Capture capture = Capture::text);

// A tmux format (#{pane_title}, #{cursor_x}, ...) evaluated for the pane.
std::string paneFormat(const TmuxSession& session, const std::string& format);

// Asks again and again, every 50 ms, until `done` holds or patience runs out.
template <typename Check>
bool pollUntil(std::chrono::milliseconds patience, Check done) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds{50});
    }
}

// Polls the pane until `text` is on show; false when it did not appear in time.
bool waitForText(const TmuxSession& session, std::string_view text,
                 std::chrono::milliseconds patience = tmuxPatience);

// The pane with its colours once `shows` is on it and it holds still.
std::vector<std::string> settledScreen(const TmuxSession& session, std::string_view shows);
// Polls until the pane shows exactly these rows.
bool waitForRows(const TmuxSession& session, const std::vector<std::string>& rows,
                 std::chrono::milliseconds patience = tmuxPatience);
// Polls until the program in the foreground of the pane's terminal has this name ("sh" once a
// program started from the pane's shell has ended).
bool waitForForeground(const TmuxSession& session, std::string_view name,
                       std::chrono::milliseconds patience = tmuxPatience);
// Polls until the pane's command has ended and gives its exit status; nothing when it did not end
// in time.
std::optional<int> waitForExit(const TmuxSession& session,
                               std::chrono::milliseconds patience = tmuxPatience);

void resizeWindow(const TmuxSession& session, int columns, int rows);

// The pane's terminal device, where anything may write to the screen behind the program's back.
std::string paneTerminal(const TmuxSession& session);
// Polls until the pane's program has read every byte that was sent to it.
bool waitForInputTaken(const TmuxSession& session,
                       std::chrono::milliseconds patience = tmuxPatience);

// Appends every byte the pane's program writes to its terminal to `file`, until stopRecording.
void recordOutput(const TmuxSession& session, const std::filesystem::path& file);
void stopRecording(const TmuxSession& session);
// The size of a recording once it has held still for a moment: the output of a step that has
// shown on the pane may still be on its way to the file.
std::uintmax_t settledSize(const std::filesystem::path& file);

void killSession(TmuxSession& session);

// A path quoted for /bin/sh.
std::string shellQuoted(std::string_view text);

// What goes around the program in the pane's shell: variables set for it alone ("TERM=x"), and
// shell commands run before and after it.
struct Wrapping {
    std::string environment{};
    std::string before{};
    std::string after{};
};

// The pane's command that runs the program in a shell that notes the terminal's modes before and
// after it (stty.before and stty.after in the pane's directory) and ends with the program's status.
// The inner shell writes its pid to vesk.pid and then becomes the program, so that signals can be
// sent to the program itself. SIGINT is caught, not ignored, so that the program still gets it
// with its default action, as from an interactive shell.
std::string wrappedProgram(const Wrapping& wrapping = {});
// The wrapped program left the terminal's modes as it found them.
void expectModesRestored(const std::filesystem::path& directory);

// Ends the program where ESC ends it (the main screen, the statistics' panel), with a second ESC
// that stops the credits at once rather than waiting for them to scroll away.
void leaveProgram(const TmuxSession& session);

}  // namespace vesk::testing
