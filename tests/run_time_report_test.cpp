/*
 * Pins the wording of a run-time error report and the way the program ends with one. errorReport
 * builds the text from a code, a place and an optional cause, so its result is compared directly.
 * fatalError and fileError end the program, so they run inside testing::endOf, which hands back
 * the exit status and the report. The status is the error code itself.
 */
#include "system/run_time_report.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "scratch_directory.hpp"
#include "system/error_codes.hpp"
#include "system/program_end.hpp"

namespace vesk {
namespace {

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
        // Ten characters follow the head: four, the colon at index 4, four more and the closing
        // newline.
        EXPECT_EQ(report.size(), head.size() + 10);
        EXPECT_EQ(report[head.size() + 4], ':');
        EXPECT_EQ(report.back(), '\n');
    }
}

TEST(ErrorReport, DifferentPlacesGiveDifferentAddresses) {
    // Each report takes its own place; one shared place would make the two equal.
    const auto first = errorReport(53, FailurePlace::current());
    const auto second = errorReport(53, FailurePlace::current());
    EXPECT_NE(first, second);
}

TEST(ErrorReport, TheCauseFollowsOnALineOfItsOwn) {
    // One place serves all the reports here, so their addresses agree and whole texts can be
    // compared.
    const FailurePlace place = FailurePlace::current();
    const std::string bare = errorReport(70, place);
    EXPECT_EQ(errorReport(70, place, "dirmes.sys: Permission denied"),
              bare + "vesk: dirmes.sys: Permission denied\n");
    // An empty cause adds no line, just as if none were given.
    EXPECT_EQ(errorReport(70, place, ""), bare);
}

TEST(FatalError, EndsWithTheCodeAsStatus) {
    const ProgramEnd end = testing::endOf([] { fatalError(62); });
    EXPECT_EQ(end.status, 62);
    EXPECT_EQ(end.report.find("vesk:"), std::string::npos);
    const ProgramEnd named = testing::endOf([] { fatalError(62, "sort: exit status 2: no"); });
    EXPECT_EQ(named.status, 62);
    EXPECT_TRUE(named.report.ends_with("\nvesk: sort: exit status 2: no\n")) << named.report;
}

// The code comes from the one errno table and the reason is the system's own text.
TEST(FileError, NamesTheFileAndTheSystemsReason) {
    const struct {
        int error;
        int code;
        std::string cause;
    } cases[] = {
        {EACCES, pathFileAccessError, "vesk: tofields: Permission denied\n"},
        {ENOSPC, diskFull, "vesk: tofields: No space left on device\n"},
        {EMFILE, tooManyFiles, "vesk: tofields: Too many open files\n"},
        {EWOULDBLOCK, permissionDenied, "vesk: tofields: Resource temporarily unavailable\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const ProgramEnd end = testing::endOf([&] { fileError("tofields", c.error); });
        EXPECT_EQ(end.status, c.code);
        // Only the head and the tail are compared, because the address between them depends on the
        // place.
        const std::string head = "\n" + std::string{errorMessage(c.code)} + " in module VESK";
        EXPECT_TRUE(end.report.starts_with(head)) << end.report;
        EXPECT_TRUE(end.report.ends_with(c.cause)) << end.report;
    }
}

}  // namespace
}  // namespace vesk
