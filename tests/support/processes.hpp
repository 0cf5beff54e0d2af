// Running other programs from a test and reading how they ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vesk::testing {

// The exit status in a status from wait, system or pclose; -1 when the process did not exit
// normally (a signal ended it) or could not be run.
int exitStatus(int waitStatus);
// Waits for the child, through interruptions, and gives its exit status as above.
int awaitExit(pid_t child);
// Runs a command line through /bin/sh and gives its exit status as above.
int shellStatus(const std::string& command);
// The processes that are running (not ended and waiting to be reaped) in a process group, or with
// this command name, read from /proc.
std::vector<pid_t> liveProcessesInGroup(pid_t group);
std::vector<pid_t> liveProcessesNamed(const std::string& name);
// Polls for a moment until the group has no running member: those its leader leaves behind end a
// moment after it.
bool groupEnds(pid_t group);
// Polls until the process is no longer running; false when it still ran after `patience`.
bool processEnds(pid_t pid, std::chrono::milliseconds patience);

// Everything that can be read from the descriptor until its end, through interruptions.
std::string readAll(int descriptor);

}  // namespace vesk::testing
