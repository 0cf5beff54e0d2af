/*
 * Checks how programs are found on PATH and how they are run on descriptors that are already open.
 * The tests write small shell scripts into a scratch directory and use these as the programs. For
 * the lookup, PATH is changed for a short time and put back by an object's destructor. For the
 * runs, the outcome is checked together with the message made from it and the bytes that reached
 * the output file.
 */
#include "system/command.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "scratch_directory.hpp"
#include "system/error_codes.hpp"
#include "system/file_handle.hpp"
#include "system/program_end.hpp"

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
    // An executable of the same name in the current directory: it is what ":" or "." would find if
    // relative entries counted.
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
        // Lives for one turn of the loop, so each case starts from the original PATH.
        PathSetting setting(c.path);
        EXPECT_EQ(findOnPath("tool"), c.found);
    }
    PathSetting setting(here + "/first");
    // This file exists below the current directory, yet a name with a slash is not looked up at
    // all.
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

TEST(RunOnDescriptors, AProgramThatCannotStartSaysWhy) {
    testing::ScratchDirectory scratch;
    std::ofstream("tool") << "#!/bin/sh\nexit 0\n";
    // Without an execute bit the start is refused even for root, so the test does not depend on
    // who runs it.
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
        // A failed start is told by this error number, apart from any exit status the program
        // could have given.
        EXPECT_NE(outcome.startError, 0);
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_EQ(failureText("tool", outcome), c.failure);
    }
}

}  // namespace
}  // namespace vesk
