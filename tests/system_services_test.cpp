/*
 * Checks failure reports, file removal and shell commands inside the test process, with a headless
 * console in place of a terminal. A failure arrives as a thrown ProgramEnd, which statusOf turns
 * into a number the tests can compare. Tests that touch files create a ScratchDirectory before
 * using relative names. The command tests read their results either from redirected files or from
 * the rows and cursor of the screen model.
 */
#include "system/system_services.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "program_harness.hpp"
#include "terminal/display.hpp"
#include "terminal/headless_console.hpp"
#include "terminal/program_end.hpp"

namespace vesk {
namespace {

// Gives -1 when the action returns normally, so a missing failure can't match an expected code.
// Exceptions of other types pass through to the test framework.
int statusOf(auto&& action) {
    try {
        action();
    } catch (const ProgramEnd& end) {
        return end.status;
    }
    return -1;
}

TEST(ErrorReport, NamesTheMessageModuleAndPlace) {
    const struct {
        int code;
        std::string message;
    } cases[] = {
        {5, "Illegal function call"}, {7, "Out of memory"},      {9, "Subscript out of range"},
        {53, "File not found"},       {61, "Disk full"},         {62, "Input past end of file"},
        {67, "Too many files"},       {70, "Permission denied"}, {75, "Path/File access error"},
    };
    for (const auto& c : cases) {
        const std::string report = errorReport(c.code, FailurePlace::current());
        const std::string head = "\n" + c.message + " in module VESK     at address ";
        EXPECT_EQ(report.substr(0, head.size()), head);
        // The ten characters are four, a colon, four more and the final newline, which puts the
        // colon at offset 4.
        EXPECT_EQ(report.size(), head.size() + 10);
        EXPECT_EQ(report[head.size() + 4], ':');
        EXPECT_EQ(report.back(), '\n');
    }
}

// The code is the same in both calls, so only the place can make the reports differ.
TEST(ErrorReport, DifferentPlacesGiveDifferentAddresses) {
    const auto first = errorReport(53, FailurePlace::current());
    const auto second = errorReport(53, FailurePlace::current());
    EXPECT_NE(first, second);
}

TEST(FatalError, EndsWithTheCodeAsStatus) {
    EXPECT_EQ(statusOf([] { fatalError(62); }), 62);
}

TEST(RemoveFile, DeletesOrReports) {
    testing::ScratchDirectory scratch;
    std::ofstream("present").put('x');
    removeFile("present");
    EXPECT_FALSE(std::filesystem::exists("present"));
    EXPECT_EQ(statusOf([] { removeFile("absent"); }), fileNotFound);
    std::filesystem::create_directory("folder");
    EXPECT_EQ(statusOf([] { removeFile("folder"); }), pathFileAccessError);
}

// The console is declared first because members are initialised in declaration order and the
// display's initializer uses it.
struct CommandScreen {
    HeadlessConsole console;
    Display display{TextScreen{}, console};
};

TEST(RunCommand, RunsTheLineWithRedirections) {
    testing::ScratchDirectory scratch;
    // The temporary stream closes at the end of this statement, so the input is on disk before
    // sort opens it.
    std::ofstream("in") << "b\r\na\r\n";
    CommandScreen cs;
    runCommand(cs.display, "sort < in > out");
    EXPECT_EQ(testing::fileBytes("out"), "a\r\nb\r\n");
}

// What the command writes shows where the cursor stood; below the window a line break follows.
TEST(RunCommand, OutputLandsInTheScreenModel) {
    testing::ScratchDirectory scratch;
    CommandScreen cs;
    TextScreen& screen = cs.display.screen;
    setTextWindow(screen, 4, 23);
    moveCursor(screen, 10, 1);
    runCommand(cs.display, "echo hello; echo oops >&2");
    EXPECT_EQ(rowText(screen, 10).substr(0, 5), "hello");
    EXPECT_EQ(rowText(screen, 11).substr(0, 4), "oops");
    EXPECT_EQ(screen.cursorRow, 12);

    // Output runs on from the cursor like a console's, not as one text that must fit.
    moveCursor(screen, 12, 75);
    // Six columns remain from column 75 to 80, so "hello " fills row 12 and "world" starts row 13.
    runCommand(cs.display, "echo 'hello world'");
    EXPECT_EQ(rowText(screen, 12).substr(74), "hello ");
    EXPECT_EQ(rowText(screen, 13).substr(0, 5), "world");

    moveCursor(screen, 25, 30);
    putText(screen, "x", Ending::stay);
    // The command prints nothing, so the cursor's move from row 25 to 23 and the scroll that lifts
    // "hello" from row 10 to 9 don't depend on any output.
    runCommand(cs.display, "true");
    EXPECT_EQ(screen.cursorRow, 23);
    EXPECT_EQ(rowText(screen, 9).substr(0, 5), "hello");  // the window scrolled by one row
}

TEST(RunCommand, OverlongLineIsAnIllegalCall) {
    CommandScreen cs;
    EXPECT_EQ(statusOf([&] { runCommand(cs.display, std::string(125, 'x')); }),
              illegalFunctionCall);
    testing::ScratchDirectory scratch;
    // The prefix is 14 characters, so the line is exactly 124 long, the longest accepted, against
    // 125 refused above. The shell's ":" ignores the padding, and the created file proves the line
    // ran.
    runCommand(cs.display, "touch made; : " + std::string(124 - 14, 'x'));
    EXPECT_TRUE(std::filesystem::exists("made"));
}

}  // namespace
}  // namespace vesk
