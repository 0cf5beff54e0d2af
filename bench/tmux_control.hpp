// A tmux server of the benchmark's own, driven through one control-mode client: commands go down
// a pipe and their replies come back as %begin ... %end blocks, so that reading a pane's screen
// back costs one round trip instead of starting a tmux client each time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "processes.hpp"

namespace vesk::bench {

struct Tmux {
    std::string socket;   // the path of the server's socket (tmux -S), in the scratch directory
    std::string session;  // the one session; its windows are 80 x 25
    pid_t client = -1;    // the control-mode client
    int commands = -1;    // its standard input
    int replies = -1;     // its standard output
    std::string unread;   // bytes of replies read but not yet taken
};

// Starts the server with `windows` windows of 80 x 25 (numbered 0 up), whose panes stay on show
// after their program ends, and attaches the control client.
void startTmux(Tmux& tmux, const std::filesystem::path& scratch, int windows);
// Kills the server and the client.
void stopTmux(Tmux& tmux);

// Runs one command; returns the lines of its reply. A tmux error throws.
std::vector<std::string> tmuxCommand(Tmux& tmux, const std::string& command);

std::string paneTarget(const Tmux& tmux, int window);

// Starts `shellCommand` afresh in the window's pane, in `directory`.
void respawnPane(Tmux& tmux, int window, const std::filesystem::path& directory,
                 const std::string& shellCommand);
void sendKey(Tmux& tmux, int window, std::string_view keyName);
pid_t panePid(Tmux& tmux, int window);

// Reads rows `first` to `last` (counted from 0) of the pane again and again until `done` accepts
// them; returns the moment the accepted copy arrived. Throws, with the screen, after `patience`.
using ScreenTest = std::function<bool(const std::vector<std::string>& rows)>;
Clock::time_point awaitScreen(Tmux& tmux, int window, int first, int last, const ScreenTest& done,
                              std::chrono::seconds patience);

}  // namespace vesk::bench
