// The console on a real terminal, taken and released in a child process on a pseudo-terminal of the
// test's own: what it changes in the process for the time it holds the terminal.
#include "terminal/open_terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <memory>

namespace vesk {
namespace {

extern "C" void hostHandler(int) {}

constexpr std::array watched{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCONT};

// The handler of each watched signal, SIG_DFL, SIG_IGN or a function.
std::array<void (*)(int), watched.size()> dispositions() {
    std::array<void (*)(int), watched.size()> handlers{};
    for (std::size_t i = 0; i < watched.size(); ++i) {
        struct sigaction now {};
        ::sigaction(watched[i], nullptr, &now);
        handlers[i] = now.sa_handler;
    }
    return handlers;
}

// Gives the standard input and output a pseudo-terminal of 80 x 25; false when there is none.
bool onPseudoTerminal() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    const winsize size{25, 80, 0, 0};
    if (terminal < 0 || ::ioctl(terminal, TIOCSWINSZ, &size) != 0) return false;
    return ::dup2(terminal, STDIN_FILENO) >= 0 && ::dup2(terminal, STDOUT_FILENO) >= 0;
}

// Whatever handled the signals before the terminal was taken handles them again once the console
// is gone: the host's own handler, an ignored signal, the default.
[[noreturn]] void takeAndRelease() {
    struct sigaction host {};
    host.sa_handler = hostHandler;
    ::sigaction(SIGTERM, &host, nullptr);
    host.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &host, nullptr);
    if (!onPseudoTerminal()) ::_exit(2);
    ::setenv("TERM", "xterm-256color", 1);
    const auto before = dispositions();
    std::unique_ptr<Console> console = openTerminal();
    if (!console) ::_exit(3);
    const bool changed = dispositions() != before;
    console->release();
    console.reset();
    ::_exit(!changed ? 4 : dispositions() == before ? 0 : 1);
}

TEST(OpenTerminalDeathTest, TheSignalsGoBackAsTheyWereWhenTheConsoleGoes) {
    EXPECT_EXIT(takeAndRelease(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vesk
