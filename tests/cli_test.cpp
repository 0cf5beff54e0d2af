// The built program from outside: its arguments, its output and exit status without a terminal,
// and the manual page that documents them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "processes.hpp"
#include "program_harness.hpp"
#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

extern char** environ;

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::awaitExit;
using testing::readAll;

// What a child's standard input or output is connected to.
enum class Stream { nothing, pipe, terminal };

struct Finished {
    int status = -1;  // the exit status, or -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// One end of a child's standard stream: the descriptor the child gets and the one kept here.
struct StreamEnds {
    int child = -1;
    int parent = -1;
};

StreamEnds openStream(Stream kind, int direction) {
    if (kind == Stream::nothing) return {::open("/dev/null", O_RDWR), -1};
    if (kind == Stream::pipe) {
        int ends[2];
        if (::pipe(ends) != 0) return {};
        return direction == STDIN_FILENO ? StreamEnds{ends[0], ends[1]}
                                         : StreamEnds{ends[1], ends[0]};
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
    return {::open(::ptsname(master), O_RDWR | O_NOCTTY), master};
}

// Starts a program found on PATH (or named by its path) with the three standard streams given;
// the child's ends are closed here once it has them. Returns 0 when it could not be started.
pid_t spawn(const std::vector<std::string>& command, const std::array<StreamEnds, 3>& streams) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int stream = 0; stream < 3; ++stream) {
        posix_spawn_file_actions_adddup2(&actions, streams[static_cast<std::size_t>(stream)].child,
                                         stream);
    }
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int failure =
        ::posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (const StreamEnds& ends : streams) {
        if (ends.child >= 0) ::close(ends.child);
    }
    return failure == 0 ? child : 0;
}

// Runs a program and waits for it. The outputs are small, so they are read once it has ended.
Finished run(const std::vector<std::string>& command, Stream in = Stream::nothing,
             Stream out = Stream::pipe) {
    const std::array<StreamEnds, 3> streams{openStream(in, STDIN_FILENO),
                                            openStream(out, STDOUT_FILENO),
                                            openStream(Stream::pipe, STDERR_FILENO)};
    Finished result;
    const pid_t child = spawn(command, streams);
    if (child != 0) result.status = awaitExit(child);
    if (out == Stream::pipe) result.out = readAll(streams[STDOUT_FILENO].parent);
    result.err = readAll(streams[STDERR_FILENO].parent);
    for (const StreamEnds& ends : streams) {
        if (ends.parent >= 0) ::close(ends.parent);
    }
    return result;
}

Finished runVesk(std::vector<std::string> arguments, Stream in = Stream::nothing,
                 Stream out = Stream::pipe) {
    arguments.insert(arguments.begin(), VESK_BINARY);
    return run(arguments, in, out);
}

std::string sourceFile(const std::string& name) {
    return testing::fileBytes(fs::path{VESK_SOURCE_DIR} / name);
}

std::string projectVersion() {
    std::smatch match;
    const std::string lists = sourceFile("CMakeLists.txt");
    if (!std::regex_search(lists, match, std::regex{R"(project\(vesk VERSION ([0-9.]+))"}))
        return "";
    return match[1];
}

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Every run-time error the program can end with.
constexpr ErrorCode errorCodes[] = {illegalFunctionCall, outOfMemory,      subscriptOutOfRange,
                                    fileNotFound,        diskFull,         inputPastEndOfFile,
                                    tooManyFiles,        permissionDenied, pathFileAccessError};

// The exit statuses that are not run-time errors, with a word their explanation must use.
struct OtherStatus {
    int status;
    const char* word;
};
constexpr OtherStatus otherStatuses[] = {{0, "normal"}, {1, "terminal"}, {2, "argument"}};

// Checks that a text names each exit status together with what it means: each run-time error
// code right before its message, each other status on a line with its word.
void expectEveryExitStatus(const std::string& text) {
    for (const ErrorCode code : errorCodes) {
        const std::string message{errorMessage(code)};
        EXPECT_TRUE(std::regex_search(
            text, std::regex{"(^|[^0-9])" + std::to_string(code) + " +" + message}))
            << "no '" << code << " " << message << "'";
    }
    for (const OtherStatus& other : otherStatuses) {
        EXPECT_TRUE(std::regex_search(
            text, std::regex{"(^|[^0-9])" + std::to_string(other.status) + " [^\n]*" + other.word}))
            << "no status " << other.status << " with '" << other.word << "'";
    }
}

void expectAll(const std::string& text, const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        EXPECT_NE(text.find(word), std::string::npos) << "no '" << word << "'";
    }
}

TEST(CommandLine, HelpSaysWhatTheProgramReadsItsKeysAndItsExitStatuses) {
    const Finished help = runVesk({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: vesk")) << help.out;
    expectAll(help.out, {"dirmes.sys", "current directory", "tofields", "F1", "F2", "F3", "ESC",
                         "Right", "Left", "Up", "Down", "Home", "End"});
    expectEveryExitStatus(help.out);
}

TEST(CommandLine, VersionIsTheProjectVersion) {
    const std::string version = projectVersion();
    ASSERT_FALSE(version.empty());
    const Finished answer = runVesk({"--version"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.out, "vesk " + version + "\n");
    EXPECT_EQ(answer.err, "");
}

TEST(CommandLine, AnyOtherArgumentsAreOneLineOfErrorNamingHelp) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"-h"},
        {"--HELP"},
        {"--help=yes"},
        {""},
        {"dirmes.sys"},
        {"--help", "--version"},
        {"--version", "extra"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "first argument '" << arguments[0] << "' of " << arguments.size());
        const Finished refused = runVesk(arguments);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(lineCount(refused.err), 1) << refused.err;
        EXPECT_TRUE(refused.err.ends_with("\n"));
        EXPECT_NE(refused.err.find("--help"), std::string::npos) << refused.err;
    }
}

// Both standard input and standard output must be the terminal; the program says so before it
// touches anything, so no directory file is created.
TEST(CommandLine, WithoutATerminalItSaysSoAndCreatesNothing) {
    const struct {
        Stream in;
        Stream out;
        const char* what;
    } cases[] = {
        {Stream::nothing, Stream::pipe, "neither is a terminal"},
        {Stream::terminal, Stream::pipe, "only input is a terminal"},
        {Stream::nothing, Stream::terminal, "only output is a terminal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDirectory scratch;
        const Finished refused = runVesk({}, c.in, c.out);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(lineCount(refused.err), 1) << refused.err;
        EXPECT_NE(refused.err.find("terminal"), std::string::npos) << refused.err;
        EXPECT_TRUE(fs::is_empty(scratch.path()));
    }
}

// The manual page as man shows it, but on lines too long to wrap, so that no word is hyphenated
// and each paragraph is one line.
std::string renderedManualPage(std::string& warnings) {
    const fs::path page = fs::path{VESK_SOURCE_DIR} / "doc" / "vesk.1";
    const Finished groff =
        run({"groff", "-man", "-Tutf8", "-ww", "-rLL=2000n", "-P-cbou", page.string()});
    warnings = groff.err;
    return groff.status == 0 ? groff.out : "";
}

TEST(ManualPage, RendersCleanlyAndDocumentsTheProgram) {
    if (run({"groff", "--version"}).status != 0) GTEST_SKIP() << "groff is not installed";
    std::string warnings;
    const std::string page = renderedManualPage(warnings);
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(warnings, "");
    expectAll(page, {"NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "OPTIONS", "FILES", "ENVIRONMENT",
                     "EXIT STATUS", "--help", "--version", "F1", "F2", "F3", "dirmes.sys",
                     "tofields", "tofields.srt", "TERM"});
    expectEveryExitStatus(page);
    EXPECT_NE(page.find("vesk " + projectVersion()), std::string::npos);
}

}  // namespace
}  // namespace vesk
