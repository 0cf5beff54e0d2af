// What the process sets for itself, once, at start-up, before any mode runs: the signals that a
// parent may hand down set otherwise than the program needs, and the working directory; and how
// it ends by a signal of its own.
#pragma once

#include <string>

namespace vesk {

// SIGCHLD at its default: a parent may hand it down ignored, and the system would then reap the
// children unasked, so that no wait could tell how a command ended. Returns 0, or the errno.
int takeChildSignalDefault();

// With a file-size limit, a write past it must fail as a full disk, not kill the program.
void ignoreFileSizeSignal();

// Makes `directory` the working directory. Returns 0, or the errno.
int enterDirectory(const std::string& directory);

// Ends the process as a write to a pipe that no one reads would have, had SIGPIPE not been
// ignored or held: by SIGPIPE at its default action, or should that not end it, with the shell's
// status for it.
[[noreturn]] void endAsClosedPipe();

}  // namespace vesk
