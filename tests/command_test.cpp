#include "system/command.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "processes.hpp"
#include "scratch_directory.hpp"
#include "system/error_codes.hpp"
#include "system/file_handle.hpp"
#include "system/program_end.hpp"
#include "system/signal_cleanup.hpp"
#include "tmux_session.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Sets PATH for the life of the object.
class PathSetting {
  public:
    // No value removes PATH altogether, which differs from setting it to an empty string. The old
    // value is copied first, because the pointer from getenv may not survive setenv.
    explicit PathSetting(const std::optional<std::string>& path) {
        if (const char* old = std::getenv("PATH")) saved_ = old;
        if (path)
            ::setenv("PATH", path->c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    ~PathSetting() {
        if (saved_)
            ::setenv("PATH", saved_->c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    // A copy would put the old PATH back a second time, perhaps over a newer setting.
    PathSetting(const PathSetting&) = delete;
    PathSetting& operator=(const PathSetting&) = delete;

  private:
    // Empty when PATH was not set before, so that the destructor removes it again.
    std::optional<std::string> saved_;
};

void makeProgram(const fs::path& path, const std::string& script) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // The stream is a temporary and closes at the end of this statement. That matters because
    // Linux refuses to run a file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(path, fs::perms(0755));
}

// The lookup as the shell does it, except that the current directory never supplies a program:
// not through an empty entry, "." or any other relative one.
TEST(FindOnPath, TakesTheFirstAbsoluteEntryThatHoldsAnExecutable) {
    testing::ScratchDirectory scratch;
    const std::string here = scratch.path().string();
    makeProgram("first/tool", "exit 0");
    makeProgram("second/tool", "exit 0");
    makeProgram("tool", "exit 0");
    makeProgram("rel/tool", "exit 0");
    fs::create_directories("plain");
    std::ofstream("plain/tool") << "not executable\n";
    fs::create_directories("folder/tool");
    const struct {
        std::optional<std::string> path;
        std::optional<std::string> found;
    } cases[] = {
        {here + "/first:" + here + "/second", here + "/first/tool"},
        {here + "/second/:" + here + "/first", here + "/second/tool"},
        {here + "/plain:" + here + "/folder:" + here + "/second", here + "/second/tool"},
        {":" + here + "/plain", std::nullopt},
        {here + "/plain:", std::nullopt},
        {"", std::nullopt},
        {".:rel:./rel", std::nullopt},
        {here + "/missing::" + here + "/first", here + "/first/tool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.value_or("(unset)"));
        PathSetting setting(c.path);
        EXPECT_EQ(findOnPath("tool"), c.found);
    }
    // A name with a slash in it is not looked up, though an entry of PATH holds it.
    PathSetting setting(here);
    EXPECT_EQ(findOnPath("first/tool"), std::nullopt);
    EXPECT_EQ(findOnPath(""), std::nullopt);
}

TEST(FindOnPath, AnUnsetPathIsTheSystemsDefault) {
    PathSetting setting(std::nullopt);
    const std::optional<std::string> sort = findOnPath("sort");
    ASSERT_TRUE(sort.has_value());
    // Either place is right, as systems differ in where they keep sort.
    EXPECT_TRUE(*sort == "/bin/sort" || *sort == "/usr/bin/sort") << *sort;
}

// O_CLOEXEC closes this descriptor in a started program, which thus sees the file only as the one
// handed to it. The 0644 counts only when O_CREAT makes the file.
FileHandle openedFile(const char* name, int flags) {
    return FileHandle{::open(name, flags | O_CLOEXEC, 0644)};
}

// The program reads and writes the descriptors it is given, so the names are opened by this
// process alone; its status and the first line of its standard error come back.
TEST(RunOnDescriptors, HandsBackTheStatusAndTheFirstErrorLine) {
    testing::ScratchDirectory scratch;
    const struct {
        const char* name;
        std::string script;
        std::string output;
        int exitStatus;
        int signal;
        std::string firstErrorLine;
        std::string failure;
    } cases[] = {
        {"copies", "cat", "b\na\n", 0, 0, "", ""},
        {"fails", "echo first >&2; echo second >&2; exit 2", "", 2, 0, "first",
         "tool: exit status 2: first"},
        {"fails silently", "exit 3", "", 3, 0, "", "tool: exit status 3"},
        {"killed", "kill -9 $$", "", -1, 9, "", "tool: killed by signal 9"},
        {"starts with every signal at its default", "trap - TERM; kill -TERM $$", "", -1, 15, "",
         "tool: killed by signal 15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeProgram("bin/tool", c.script);
        std::ofstream("in") << "b\na\n";
        // Opened anew for each case, since a script that reads moves the offset and would leave
        // nothing for the next.
        FileHandle input = openedFile("in", O_RDONLY);
        FileHandle output = openedFile("out", O_WRONLY | O_CREAT | O_TRUNC);
        const CommandOutcome outcome = runOnDescriptors((scratch.path() / "bin/tool").string(),
                                                        {"tool"}, input.get(), output.get());
        EXPECT_EQ(outcome.startError, 0);
        // Is -1 when a signal ended the program, and signal is 0 when it exited by itself.
        EXPECT_EQ(outcome.exitStatus, c.exitStatus);
        EXPECT_EQ(outcome.signal, c.signal);
        EXPECT_EQ(outcome.firstErrorLine, c.firstErrorLine);
        EXPECT_EQ(outcome.succeeded(), c.failure.empty());
        if (!c.failure.empty()) {
            EXPECT_EQ(failureText("tool", outcome), c.failure);
        }
        EXPECT_EQ(testing::fileBytes("out"), c.output);
    }
}

// A program that floods its standard error is read to its end, so that it never waits on a full
// pipe, but only the start of it is kept for the report.
TEST(RunOnDescriptors, ARunawayErrorOutputIsReadToTheEndAndKeptShort) {
    testing::ScratchDirectory scratch;
    constexpr std::size_t written = 4'000'000;
    makeProgram("bin/tool",
                "head -c " + std::to_string(written) + " /dev/zero | tr '\\0' x >&2; exit 4");
    FileHandle input = openedFile("/dev/null", O_RDONLY);
    FileHandle output = openedFile("/dev/null", O_WRONLY);
    const CommandOutcome outcome = runOnDescriptors((scratch.path() / "bin/tool").string(),
                                                    {"tool"}, input.get(), output.get());
    EXPECT_EQ(outcome.exitStatus, 4);
    EXPECT_FALSE(outcome.firstErrorLine.empty());
    EXPECT_LT(outcome.firstErrorLine.size(), written);
    EXPECT_EQ(outcome.firstErrorLine.find_first_not_of('x'), std::string::npos);
}

TEST(RunOnDescriptors, AProgramThatCannotStartSaysWhy) {
    if (VESK_UNDER_EMULATOR) {
        // qemu-user starts a child as by fork where the system would share the parent's memory
        // with it until it runs the program: the child's failure to run it never reaches
        // posix_spawn, and the child just ends with status 127.
        GTEST_SKIP() << "under qemu-user, posix_spawn cannot see a program fail to start";
    }
    testing::ScratchDirectory scratch;
    std::ofstream("tool") << "#!/bin/sh\nexit 0\n";
    fs::permissions("tool", fs::perms(0644));
    FileHandle input = openedFile("/dev/null", O_RDONLY);
    FileHandle output = openedFile("/dev/null", O_WRONLY);
    const struct {
        std::string path;
        std::string failure;
    } cases[] = {
        {(scratch.path() / "missing").string(), "tool: No such file or directory"},
        {(scratch.path() / "tool").string(), "tool: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const CommandOutcome outcome =
            runOnDescriptors(c.path, {"tool"}, input.get(), output.get());
        EXPECT_NE(outcome.startError, 0);
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_EQ(failureText("tool", outcome), c.failure);
    }
}

// A parent may hand the program SIGCHLD ignored: the system then reaps the child itself and the
// wait fails. That is a failed run, never an exit status of 0.
TEST(RunOnDescriptors, AFailedWaitIsAFailedRun) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGCHLD, SIG_IGN);
        FileHandle input = openedFile("/dev/null", O_RDONLY);
        FileHandle output = openedFile("/dev/null", O_WRONLY);
        const CommandOutcome outcome =
            runOnDescriptors("/bin/sh", {"sh", "-c", "exit 0"}, input.get(), output.get());
        const std::string text =
            (outcome.succeeded() ? "succeeded " : "failed ") + failureText("sh", outcome);
        writeAll(ends[1], text);
        ::_exit(0);
    }
    ::close(ends[1]);
    const std::string told = testing::readAll(ends[0]);
    ::close(ends[0]);
    EXPECT_EQ(testing::awaitExit(child), 0);
    EXPECT_EQ(told, "failed sh: cannot wait for it: No child processes");
}

// With no descriptor left for the pipe to the program's standard error, the failure is the
// errno table's, with what the pipe was for.
TEST(RunOnDescriptors, NoFreeDescriptorIsTooManyFiles) {
    FileHandle input = openedFile("/dev/null", O_RDONLY);
    FileHandle output = openedFile("/dev/null", O_WRONLY);
    std::vector<FileHandle> filling;
    for (;;) {
        FileHandle next{::dup(input.get())};
        if (!next.isOpen()) break;
        filling.push_back(std::move(next));
    }
    ASSERT_EQ(errno, EMFILE);
    filling.pop_back();  // one is free, a pipe needs two
    const ProgramEnd end =
        testing::endOf([&] { runOnDescriptors("/bin/true", {"true"}, input.get(), output.get()); });
    filling.clear();
    EXPECT_EQ(end.status, tooManyFiles);
    EXPECT_TRUE(end.report.ends_with("\nvesk: pipe from true: Too many open files\n"))
        << end.report;
}

TEST(StartErrorCode, MemoryAndFileHandlesAsTheTableHasThemElseAnIllegalCall) {
    const struct {
        int error;
        int code;
    } cases[] = {{ENOMEM, outOfMemory},         {EMFILE, tooManyFiles},
                 {ENFILE, tooManyFiles},        {ENOENT, illegalFunctionCall},
                 {EACCES, illegalFunctionCall}, {ENOEXEC, illegalFunctionCall}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        EXPECT_EQ(startErrorCode(c.error), c.code);
    }
}

// The program that is started never inherits what this one set for itself: a signal it ignores
// (the file-size signal, so that a write past the limit fails instead of ending it) or blocks.
TEST(RunOnDescriptors, TheProgramStartsWithEverySignalAtItsDefault) {
    testing::ScratchDirectory scratch;
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignoring, &previous), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t previousMask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
    const FileHandle input = openedFile("/dev/null", O_RDONLY);
    const FileHandle output = openedFile("out", O_WRONLY | O_CREAT | O_TRUNC);
    const CommandOutcome outcome =
        runOnDescriptors("/bin/grep", {"grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"},
                         input.get(), output.get());
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_TRUE(outcome.succeeded());
    // The signals of 32 up are the C library's own, which a program cannot set.
    std::istringstream lines(testing::fileBytes("out"));
    for (const char* name : {"SigBlk", "SigIgn"}) {
        std::string label;
        std::string mask;
        lines >> label >> mask;
        EXPECT_EQ(label, std::string{name} + ":");
        EXPECT_EQ(std::stoull(mask, nullptr, 16) & 0x7fffffffu, 0u) << name << " " << mask;
    }
}

extern "C" void noteInterruption(int) {}

// The wait for the program goes on through a signal whose handler does not restart system calls:
// the status handed back is the program's own. The program closes its standard error first, so
// that the signal comes while this process waits for it to end.
TEST(RunOnDescriptors, WaitsForTheEndThroughAnInterruption) {
    testing::ScratchDirectory scratch;
    makeProgram("bin/tool", "exec 2>&-; sleep 0.4; exit 3");
    struct sigaction noting {};
    noting.sa_handler = noteInterruption;
    sigemptyset(&noting.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &noting, &previous), 0);
    const pthread_t waiting = ::pthread_self();
    std::thread interrupter([waiting] {
        std::this_thread::sleep_for(std::chrono::milliseconds{150});
        ::pthread_kill(waiting, SIGUSR1);
    });
    FileHandle input = openedFile("/dev/null", O_RDONLY);
    FileHandle output = openedFile("/dev/null", O_WRONLY);
    const CommandOutcome outcome = runOnDescriptors((scratch.path() / "bin/tool").string(),
                                                    {"tool"}, input.get(), output.get());
    interrupter.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(outcome.exitStatus, 3);
}

// Standard input hung up before the wait for the program began (a terminal whose other end went
// away while the program started): the wait still ends at once, as by a hang-up, although such a
// terminal no longer answers as one. The program waited for ends with it.
TEST(RunOnDescriptors, ATerminalThatHungUpBeforeTheWaitEndsItAtOnce) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) ::_exit(2);
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (terminal < 0 || ::dup2(terminal, STDIN_FILENO) < 0) ::_exit(2);
        ::close(master);
        const SignalCleanup cleanup;
        FileHandle input = openedFile("/dev/null", O_RDONLY);
        FileHandle output = openedFile("/dev/null", O_WRONLY);
        runOnDescriptors("/bin/sleep", {"sleep", "30"}, input.get(), output.get());
        ::_exit(0);
    }
    int status = 0;
    const bool ended = testing::pollUntil(
        std::chrono::seconds(10), [&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        ::kill(child, SIGKILL);
        testing::awaitExit(child);
    }
    ASSERT_TRUE(ended) << "the wait went on for the program";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "status " << status;
}

}  // namespace
}  // namespace vesk
