// Running other programs from a test and reading how they ended.
#pragma once

#include <sys/types.h>

#include <string>

namespace vesk::testing {

// The exit status in a status from wait, system or pclose; -1 when the process did not exit
// normally (a signal ended it) or could not be run.
int exitStatus(int waitStatus);
// Waits for the child, through interruptions, and gives its exit status as above.
int awaitExit(pid_t child);
// Runs a command line through /bin/sh and gives its exit status as above.
int shellStatus(const std::string& command);
// Everything that can be read from the descriptor until its end, through interruptions.
std::string readAll(int descriptor);

}  // namespace vesk::testing
