// What an ending signal would otherwise leave behind: a child program still running after the
// program has gone, and files half made in a directory that is not the program's own.
//
// While a SignalCleanup lives, every signal whose default ends the program (ending_signals:
// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, ...) first ends the child that is
// being watched (its whole process group) and wait for it, and remove the watched files that are
// still the files that were watched; then each takes the action it had before (the terminal's
// restoration, the program's end), so that the program still ends by that signal. A signal that
// the program was started with ignored stays ignored, and one that another part of the process
// handles is left to it (ending_signals).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include "system/file_removal.hpp"

namespace vesk {

class SignalCleanup {
  public:
    // Only the outermost of nested ones installs the handlers and takes them away again.
    SignalCleanup();
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;
};

// Holds the ending signals back for its life, so that a change to what is watched is never seen
// half done, and a child is never started without being watched.
class EndingSignalsHeld {
  public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  private:
    sigset_t previous_{};
};

// The child to end: it leads a process group of its own, whose id is its pid. One at a time.
void watchChild(pid_t child) noexcept;
void forgetChild() noexcept;

// A file that the program made, removed by an ending signal while its name still refers to it.
// A few at a time; the name is kept as given and must be short.
void watchFile(const char* name, FileIdentity identity);
void forgetFile(const char* name) noexcept;

// How long a child is given to end of its own accord (sort removes its own temporary files) before
// it is killed.
inline constexpr long childPatienceMilliseconds = 500;

// Ends the process group that `child` leads and waits for the child: SIGTERM, then after the
// patience above SIGKILL. Safe in a signal handler.
void endChildGroup(pid_t child) noexcept;

}  // namespace vesk
