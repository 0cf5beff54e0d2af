// The one owner of the ending signals (ending_signals: every signal whose default action ends the
// program, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, ...), and what they would
// otherwise leave behind: a child program still running after the program has gone, files half
// made in a directory that is not the program's own, a terminal in the program's modes.
//
// While a SignalCleanup lives, its handler takes each ending signal and does, in this order:
//   1. ends the child that is being watched (its whole process group) and waits for it;
//   2. removes the watched files that are still the files that were watched;
//   3. gives the terminal back, when a terminal has said how (setTerminalRestore);
//   4. puts back the action the signal had before and raises it again, so that the program still
//      ends by that signal (or does what that action does).
// The outermost SignalCleanup is made at start-up, before the terminal is taken, so that the
// terminal library finds the signals taken and leaves them alone. A signal that the program was
// started with ignored stays ignored, and one that another part of the process handles is left
// to it.
//
// Only the main thread takes them: every other thread is started with them held (workerThread).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <thread>
#include <utility>

#include "system/ending_signals.hpp"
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

// Holds the ending signals back from the calling thread for its life, so that a change to what
// is watched is never seen half done, and a child is never started without being watched.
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
void removeOnSignal(const char* name, FileIdentity identity);
void forgetRemoval(const char* name) noexcept;

// What gives the terminal back in step 3; it may do only what a signal handler may. Null for none.
using TerminalRestore = void (*)() noexcept;
void setTerminalRestore(TerminalRestore restore) noexcept;

// A thread that never takes an ending signal: it starts with them held, as the thread that starts
// it holds them meanwhile, and keeps them held.
template <typename... Arguments>
std::thread workerThread(Arguments&&... arguments) {
    const EndingSignalsHeld held;
    return std::thread(std::forward<Arguments>(arguments)...);
}

// How long a child is given to end of its own accord (sort removes its own temporary files) before
// it is killed.
inline constexpr long childPatienceMilliseconds = 500;

// Ends the process group that `child` leads and waits for the child: SIGTERM, then after the
// patience above SIGKILL. Safe in a signal handler.
void endChildGroup(pid_t child) noexcept;

}  // namespace vesk
