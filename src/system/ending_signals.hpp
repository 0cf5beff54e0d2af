// The signals whose default action ends the program: every owner of an ending (the terminal's
// restoration, the survey's clean-up) handles the same ones, from this one list.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <span>

namespace vesk {

// The signals of fixed number whose default action is to end the process, with or without a core
// dump. SIGKILL cannot be handled; SIGSTOP, SIGTSTP, SIGTTIN and SIGTTOU stop it, and SIGCHLD,
// SIGCONT, SIGURG and SIGWINCH are ignored by default.
inline constexpr std::array fixedEndingSignals{
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// Room for those and every real-time signal, which end the process too.
inline constexpr std::size_t mostEndingSignals = fixedEndingSignals.size() + 64;

// Every signal that ends the process by default: the fixed ones, then SIGRTMIN to SIGRTMAX.
std::span<const int> endingSignals();

// The set of them, to block them all at once or to hold them while a handler runs.
sigset_t endingSignalSet();

// A handler of this program's own that ends it by the signal it handles (the terminal's
// restoration). A few at a time.
void addEndingHandler(void (*handler)(int)) noexcept;

// Whether a signal with this action still ends the program: it takes its default action, or one
// of the handlers above. One that is ignored, or that another part of the process handles and
// returns from (a library's timer, a test harness), does not, and is left as it is.
bool endsTheProgram(const struct sigaction& action) noexcept;

}  // namespace vesk
