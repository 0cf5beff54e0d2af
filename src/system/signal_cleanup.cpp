/*
 * Keeps one process-wide record of what an ending signal must clean up, and the handler that works
 * through it. The first SignalCleanup alive installs that handler and the last to go puts the
 * former actions back. In between, the watch, forget and removal functions edit the record, each
 * holding the ending signals for the length of the edit. The hold covers the calling thread alone,
 * so it protects the record only while no other thread takes these signals.
 */
#include "system/signal_cleanup.hpp"

#include <sys/wait.h>
#include <time.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <span>

#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

namespace {

struct WatchedFile {
    // The name is stored in place, so the handler reads it without allocating or relying on the
    // caller's string.
    std::array<char, 64> name{};
    FileIdentity identity{};
    bool used = false;
};

// A signal handler cannot be handed anything: this is what it works on. It is changed only with
// the ending signals held, so the handler never sees it half written.
struct CleanupState {
    int depth = 0;  // how many SignalCleanup live
    std::array<struct sigaction, mostEndingSignals> previous{};
    std::array<bool, mostEndingSignals> installed{};
    // 0 means that no child is watched.
    pid_t child = 0;
    std::array<WatchedFile, 4> files{};
    TerminalRestore restoreTerminal = nullptr;
};

CleanupState cleanupState;

void restorePrevious() noexcept {
    const std::span<const int> signals = endingSignals();
    for (std::size_t i = 0; i < signals.size(); ++i) {
        // Only signals that install took over are touched; those left to an ignore or another
        // handler keep their action.
        if (cleanupState.installed[i]) ::sigaction(signals[i], &cleanupState.previous[i], nullptr);
        cleanupState.installed[i] = false;
    }
}

void removeWatchedFiles() noexcept {
    for (WatchedFile& file : cleanupState.files) {
        if (file.used) removeIfSame(file.name.data(), file.identity);
        file.used = false;
    }
}

// The signal is held while its handler runs: raised again here, it comes once the handler has
// returned, to the action it had before.
extern "C" void cleanUpAndEnd(int signalNumber) {
    const int savedErrno = errno;
    if (cleanupState.child > 0) endChildGroup(cleanupState.child);
    // The child has been waited for by now, so its pid may be reused and must not be signalled
    // again.
    cleanupState.child = 0;
    removeWatchedFiles();
    if (cleanupState.restoreTerminal != nullptr) cleanupState.restoreTerminal();
    // This must come before the raise, or the pending signal would run this same handler again.
    restorePrevious();
    ::raise(signalNumber);
    errno = savedErrno;
}

void install() {
    struct sigaction cleanup {};
    cleanup.sa_handler = cleanUpAndEnd;
    // With every ending signal in the mask, a second one of another kind cannot break into a
    // cleanup under way.
    cleanup.sa_mask = endingSignalSet();
    const std::span<const int> signals = endingSignals();
    for (std::size_t i = 0; i < signals.size(); ++i) {
        struct sigaction& previous = cleanupState.previous[i];
        // The present action is read first, without changing it, to decide whether the signal is
        // to be taken at all.
        if (::sigaction(signals[i], nullptr, &previous) != 0)
            fatalError(illegalFunctionCall, std::string{"sigaction: "} + std::strerror(errno));
        if (!endsTheProgram(previous)) continue;
        if (::sigaction(signals[i], &cleanup, nullptr) != 0)
            fatalError(illegalFunctionCall, std::string{"sigaction: "} + std::strerror(errno));
        cleanupState.installed[i] = true;
    }
}

bool childEnded(pid_t child) noexcept {
    for (;;) {
        const pid_t ended = ::waitpid(child, nullptr, WNOHANG);
        if (ended < 0 && errno == EINTR) continue;
        // Gone, or no longer ours to wait for: either way nothing is left to wait for.
        return ended != 0;
    }
}

void sleepBriefly() noexcept {
    timespec step{0, 10 * 1000 * 1000};
    ::nanosleep(&step, nullptr);
}

}  // namespace

SignalCleanup::SignalCleanup() {
    const EndingSignalsHeld held;
    if (cleanupState.depth++ == 0) install();
}

SignalCleanup::~SignalCleanup() {
    const EndingSignalsHeld held;
    if (--cleanupState.depth == 0) restorePrevious();
}

EndingSignalsHeld::EndingSignalsHeld() {
    const sigset_t ending = endingSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
}

// Putting back the saved mask, rather than unblocking, lets one hold sit inside another: the inner
// one ends and the signals stay held for the outer.
EndingSignalsHeld::~EndingSignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void watchChild(pid_t child) noexcept {
    const EndingSignalsHeld held;
    cleanupState.child = child;
}

void forgetChild() noexcept {
    const EndingSignalsHeld held;
    cleanupState.child = 0;
}

void removeOnSignal(const char* name, FileIdentity identity) {
    const std::size_t length = std::strlen(name);
    const EndingSignalsHeld held;
    for (WatchedFile& file : cleanupState.files) {
        // A name of 63 characters just fits with its terminator. One of 64 is turned down by every
        // slot and so reaches the error below, as does a fifth file while four are watched.
        if (file.used || length >= file.name.size()) continue;
        std::memcpy(file.name.data(), name, length + 1);
        file.identity = identity;
        file.used = true;
        return;
    }
    fatalError(illegalFunctionCall, std::string{name} + ": too many files to watch");
}

void forgetRemoval(const char* name) noexcept {
    const EndingSignalsHeld held;
    // The search goes on after a match, since removeOnSignal does not check whether a name is
    // already watched.
    for (WatchedFile& file : cleanupState.files) {
        if (file.used && std::strcmp(file.name.data(), name) == 0) file.used = false;
    }
}

void setTerminalRestore(TerminalRestore restore) noexcept {
    const EndingSignalsHeld held;
    cleanupState.restoreTerminal = restore;
}

void endChildGroup(pid_t child) noexcept {
    ::kill(-child, SIGTERM);
    // With 500 ms of patience and steps of 10 ms, the child is looked at up to 50 times before it
    // is killed.
    for (long waited = 0; waited < childPatienceMilliseconds; waited += 10) {
        if (childEnded(child)) return;
        sleepBriefly();
    }
    ::kill(-child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace vesk
