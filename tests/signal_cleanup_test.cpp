#include "system/signal_cleanup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "processes.hpp"
#include "scratch_directory.hpp"
#include "system/command.hpp"
#include "system/ending_signals.hpp"
#include "system/file_handle.hpp"
#include "system/file_removal.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file made and watched in the child: "made" stays what was watched; "replaced" is swapped for
// another file under the same name after it was watched, as another user could.
void watchTwoFiles() {
    for (const char* name : {"made", "replaced"}) {
        FileHandle file{::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (!file.isOpen()) ::_exit(3);
        removeOnSignal(name, identityOf(file.get(), name));
    }
    std::ofstream("someone else's") << "keep";
    if (::rename("someone else's", "replaced") != 0) ::_exit(3);
}

// In a forked child, runs a command that notes its pid and then runs until it is ended, with the
// files watched, under `prepare`'s dispositions; returns the child.
pid_t childRunningCommand(const std::string& script, const std::function<void()>& prepare) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    prepare();
    const SignalCleanup cleanup;
    watchTwoFiles();
    FileHandle input{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
    FileHandle output{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
    runOnDescriptors("/bin/sh", {"sh", "-c", "echo $$ > command.pid; " + script}, input.get(),
                     output.get());
    ::_exit(0);
}

pid_t commandPid() {
    pid_t pid = 0;
    for (int tries = 0; tries < 200 && pid == 0; ++tries) {
        std::this_thread::sleep_for(20ms);
        std::ifstream in("command.pid");
        in >> pid;
    }
    return pid;
}

int waitStatus(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The command's whole group is ended, even one that ignores SIGTERM; the file still watched goes
// and the one swapped meanwhile stays; then the program ends by the signal, as it would have.
TEST(SignalCleanup, EndsTheCommandRemovesItsFilesAndEndsByTheSignal) {
    const struct {
        int signal;
        const char* script;
    } cases[] = {
        {SIGINT, "exec sleep 30"},
        {SIGTERM, "exec sleep 30"},
        {SIGHUP, "sleep 30; sleep 30"},
        {SIGQUIT, "exec sleep 30"},
        {SIGTERM, "trap '' TERM; while :; do sleep 0.05; done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{strsignal(c.signal)} + ": " + c.script);
        testing::ScratchDirectory scratch;
        const pid_t child = childRunningCommand(c.script, [] {});
        const pid_t command = commandPid();
        ASSERT_GT(command, 0) << "the command did not start";
        EXPECT_EQ(::getpgid(command), command) << "not in a group of its own";
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(child, c.signal), 0);
        const int status = waitStatus(child);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 3s);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_TRUE(testing::groupEnds(command)) << "the command outlived the program";
        EXPECT_FALSE(fs::exists("made"));
        EXPECT_EQ(testing::fileBytes("replaced"), "keep");
    }
}

// The action that came before, an ending of the program's own as the terminal's restoration is:
// it finds the cleanup done, and says so through its exit status.
extern "C" void earlierAction(int) {
    ::_exit(::access("made", F_OK) != 0 ? 40 : 41);
}

TEST(SignalCleanup, TheSignalThenTakesTheActionItHadBefore) {
    testing::ScratchDirectory scratch;
    const pid_t child = childRunningCommand("exec sleep 30", [] {
        struct sigaction earlier {};
        earlier.sa_handler = earlierAction;
        sigemptyset(&earlier.sa_mask);
        ::sigaction(SIGTERM, &earlier, nullptr);
        addEndingHandler(earlierAction);
    });
    const pid_t command = commandPid();
    ASSERT_GT(command, 0);
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    const int status = waitStatus(child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 40) << "the earlier action ran before the cleanup";
    EXPECT_TRUE(testing::groupEnds(command));
}

// A signal that another part of the process handles and returns from (a library's timer, a test
// harness's alarm) is no ending: it is left to that handler, and the survey goes on untouched.
extern "C" void timerTick(int) {}

TEST(SignalCleanup, ASignalHandledElsewhereIsLeftToItsHandler) {
    testing::ScratchDirectory scratch;
    const pid_t child = childRunningCommand("exec sleep 1", [] {
        struct sigaction ticking {};
        ticking.sa_handler = timerTick;
        sigemptyset(&ticking.sa_mask);
        ::sigaction(SIGALRM, &ticking, nullptr);
    });
    const pid_t command = commandPid();
    ASSERT_GT(command, 0);
    ASSERT_EQ(::kill(child, SIGALRM), 0);
    const int status = waitStatus(child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists("made")) << "the watched file was removed";
}

// A program started with a signal ignored (nohup) keeps it ignored, and its command with it.
TEST(SignalCleanup, AnIgnoredSignalStaysIgnored) {
    testing::ScratchDirectory scratch;
    const pid_t child = childRunningCommand("exec sleep 1", [] { ::signal(SIGHUP, SIG_IGN); });
    const pid_t command = commandPid();
    ASSERT_GT(command, 0);
    ASSERT_EQ(::kill(child, SIGHUP), 0);
    const int status = waitStatus(child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists("made")) << "an ignored signal cleaned up";
}

// The terminal is given back after the command has ended and the files are gone, and before the
// action the signal had before: its restoration finds the cleanup done.
void terminalStep() noexcept {
    ::_exit(::access("made", F_OK) != 0 ? 50 : 51);
}

TEST(SignalCleanup, TheTerminalIsGivenBackAfterTheCommandAndTheFiles) {
    testing::ScratchDirectory scratch;
    const pid_t child =
        childRunningCommand("exec sleep 30", [] { setTerminalRestore(terminalStep); });
    const pid_t command = commandPid();
    ASSERT_GT(command, 0);
    ASSERT_EQ(::kill(child, SIGINT), 0);
    const int status = waitStatus(child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << ": the terminal was not given back";
    EXPECT_EQ(WEXITSTATUS(status), 50) << "the terminal was given back before the files went";
    EXPECT_TRUE(testing::groupEnds(command));
}

bool endingSignalsHeld() {
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (const int signalNumber : endingSignals()) {
        // qemu-user keeps the two highest real-time signals for itself and cannot hold them.
        if (VESK_UNDER_EMULATOR && signalNumber > SIGRTMAX - 2) continue;
        if (sigismember(&mask, signalNumber) != 1) return false;
    }
    return true;
}

// Only the main thread takes an ending signal: a worker starts with them held and the thread that
// started it has them open again.
TEST(SignalCleanup, AWorkerThreadNeverTakesAnEndingSignal) {
    ASSERT_FALSE(endingSignalsHeld());
    bool heldInWorker = false;
    std::thread worker = workerThread([&heldInWorker] { heldInWorker = endingSignalsHeld(); });
    worker.join();
    EXPECT_TRUE(heldInWorker);
    EXPECT_FALSE(endingSignalsHeld());
}

}  // namespace
}  // namespace vesk
