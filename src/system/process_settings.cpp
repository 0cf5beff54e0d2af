/*
 * Small calls that set signals and the working directory, handing a failure back as an errno where
 * the caller can act on it.
 */
#include "system/process_settings.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {

int takeChildSignalDefault() {
    return ::signal(SIGCHLD, SIG_DFL) == SIG_ERR ? errno : 0;
}

void ignoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

int enterDirectory(const std::string& directory) {
    return ::chdir(directory.c_str()) != 0 ? errno : 0;
}

void endAsClosedPipe() {
    const int signalNumber = SIGPIPE;
    ::signal(signalNumber, SIG_DFL);
    // A signal held by the inherited mask would only stay pending after the raise.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}

}  // namespace vesk
