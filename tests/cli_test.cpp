// The built program from outside: its arguments, its output and exit status without a terminal,
// and the manual page that documents them.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"
#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

using testing::Finished;
using testing::run;
using testing::runVesk;
using testing::Stream;

// Paths are taken from the source tree fixed at build time by VESK_SOURCE_DIR, so the result does
// not depend on the current directory, which a ScratchDirectory changes.
std::string sourceFile(const std::string& name) {
    return testing::fileBytes(fs::path{VESK_SOURCE_DIR} / name);
}

// The pattern needs "project(vesk VERSION " with exactly these single spaces and captures the
// digits and dots after it. Text that does not match gives an empty string, which the version test
// rejects before comparing anything.
std::string projectVersion() {
    std::smatch match;
    // The match holds iterators into this string, so it must be a named variable that lives until
    // match[1] is copied out.
    const std::string lists = sourceFile("CMakeLists.txt");
    if (!std::regex_search(lists, match, std::regex{R"(project\(vesk VERSION ([0-9.]+))"}))
        return "";
    return match[1];
}

// Counts newline characters, so an unfinished last line is not counted: "a\nb" gives 1. The
// callers that want exactly one whole line can therefore expect 1 together with a final newline.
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
    // Goes into a regular expression as it stands and is matched with case, so plain lower-case
    // letters are what fits here.
    const char* word;
};
constexpr OtherStatus otherStatuses[] = {{0, "normal"}, {1, "terminal"}, {2, "argument"}};

// Checks that a text names each exit status together with what it means: each run-time error
// code right before its message, each other status on a line with its word.
void expectEveryExitStatus(const std::string& text) {
    for (const ErrorCode code : errorCodes) {
        const std::string message{errorMessage(code)};
        // The group in front keeps a code from matching as the tail of a longer number: a code 7
        // is not found in "57 ". It also accepts a newline, so a code at the start of a line
        // counts. One or more spaces may follow, which lets the text align its columns.
        EXPECT_TRUE(std::regex_search(
            text, std::regex{"(^|[^0-9])" + std::to_string(code) + " +" + message}))
            << "no '" << code << " " << message << "'";
    }
    for (const OtherStatus& other : otherStatuses) {
        // "[^\n]*" holds the word to the line of its number. For status 2, "2 " on one line and
        // "argument" on the next do not match.
        EXPECT_TRUE(std::regex_search(
            text, std::regex{"(^|[^0-9])" + std::to_string(other.status) + " [^\n]*" + other.word}))
            << "no status " << other.status << " with '" << other.word << "'";
    }
}

// Plain substring search, with case. The checks are EXPECTs, so one run reports all the missing
// words and not just the first.
void expectAll(const std::string& text, const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        EXPECT_NE(text.find(word), std::string::npos) << "no '" << word << "'";
    }
}

TEST(CommandLine, HelpSaysWhatTheProgramReadsItsKeysAndItsExitStatuses) {
    const Finished help = runVesk({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    const Finished shortHelp = runVesk({"-h"});
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out, help.out);
    EXPECT_EQ(shortHelp.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: vesk")) << help.out;
    expectAll(help.out, {"dirmes.sys", "current directory", "tofields", "F1", "F2", "F3", "ESC",
                         "Right", "Left", "Up", "Down", "Home", "End"});
    expectAll(help.out,
              {"-C DIR", "--stats", "--survey", "--list", "--show N", "--json", "ISO 8601", "^G"});
    expectEveryExitStatus(help.out);
    // Wherever -h or --help stands, the help and nothing else.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-h", "-C", "demo"},
                                                      {"--list", "--to", "ALL", "--help"},
                                                      {"--stats", "--survey", "-h"}}) {
        const Finished anywhere = runVesk(arguments);
        EXPECT_EQ(anywhere.status, 0) << arguments[0];
        EXPECT_EQ(anywhere.out, help.out) << arguments[0];
        EXPECT_EQ(anywhere.err, "") << arguments[0];
    }
}

// The version, the licence, and the libraries and compiler that a report of a fault should name.
TEST(CommandLine, VersionNamesTheProjectVersionTheLicenceAndTheLibraries) {
    const std::string version = projectVersion();
    ASSERT_FALSE(version.empty());
    const Finished answer = runVesk({"--version"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.err, "");
    const std::regex said{"vesk " + version +
                          "\n"
                          "Licence: MIT [^\n]*\n"
                          "Libraries: ncurses [0-9]+\\.[0-9]+[^,\n]*, nlohmann-json [0-9]+\\.[0-9]+"
                          "\\.[0-9]+; compiled by (g\\+\\+|clang) [0-9][^\n]*\n"};
    EXPECT_TRUE(std::regex_match(answer.out, said)) << answer.out;
}

TEST(CommandLine, AnyOtherArgumentsAreOneLineOfErrorNamingHelp) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"-x"},
        {"--stats", "--stats"},
        {"--HELP"},
        {"--help=yes"},
        {""},
        {"dirmes.sys"},
        {"--version", "extra"},
        {"--stats", "--version"},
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
    // The pair with a terminal on both sides is left out, since it meets the requirement and would
    // not be refused.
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
        // Made anew for each case and before the program starts, so the directory is empty at
        // first and anything found in it afterwards came from that run.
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
    // "-ww" turns on all of groff's warnings and "-rLL=2000n" sets the line length. "-P-cbou"
    // tells the terminal driver to use neither colour escapes nor overstriking for bold and
    // underline; otherwise control characters would split the words that the tests search for.
    const Finished groff =
        run({"groff", "-man", "-Tutf8", "-ww", "-rLL=2000n", "-P-cbou", page.string()});
    warnings = groff.err;
    // A failed run gives an empty page, which the callers catch with an assertion; the warnings
    // are handed back in either case.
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
                     "tofields", "tofields.srt", "tofields.lck", "TERM"});
    expectAll(page, {"SCRIPTING", "-C dir", "--stats", "--survey", "--list", "--show n", "--json",
                     "LC_ALL=C", "JSON Lines"});
    expectEveryExitStatus(page);
    EXPECT_NE(page.find("vesk " + projectVersion()), std::string::npos);
}

// Gives the first line that begins with the wanted text after its indentation, without that
// indentation and without the newline, or an empty string if there is none. It relies on the page
// being rendered unwrapped, so that a whole command sits on one line.
std::string manualLine(const std::string& page, const std::string& start) {
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t text = line.find_first_not_of(' ');
        // A blank line has no first character, and compare would throw for that position, so the
        // npos test must come first.
        if (text != std::string::npos && line.compare(text, start.size(), start) == 0) {
            return line.substr(text);
        }
    }
    return "";
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at every position and
// the loop would never end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool haveJq() {
    return run({"jq", "--version"}).status == 0;
}

// The cron line of the manual page, as cron would run it (a "\%" is a "%" there), on a directory
// of the test's: each run appends the day and the day's totals to the log.
TEST(ManualPage, CronLineWritesTheDaysTotals) {
    if (run({"groff", "--version"}).status != 0 || !haveJq()) GTEST_SKIP() << "no groff or jq";
    std::string warnings;
    std::string line = manualLine(renderedManualPage(warnings), "55 23 * * *");
    ASSERT_FALSE(line.empty());
    testing::ScratchDirectory scratch;
    fs::create_directory("spool");
    samples::writeDirectory("spool/dirmes.sys", samples::realisticMessages(40, 2), 9);
    // Drops the five schedule fields, each a run of non-blanks with the blanks after it: "55 23 *
    // * * vesk ..." becomes "vesk ...".
    std::string command = std::regex_replace(line, std::regex{R"(^(\S+\s+){5})"}, "");
    replaceAll(command, "\\%", "%");
    replaceAll(command, "/var/spool/bbs", (scratch.path() / "spool").string());
    replaceAll(command, "/var/log/bbs-totals.jsonl", (scratch.path() / "totals.jsonl").string());
    ASSERT_TRUE(command.starts_with("vesk ")) << command;
    // Only the leading four letters, checked just above, are exchanged for the built program, so
    // the name may occur elsewhere in the command unharmed.
    command.replace(0, 4, VESK_BINARY);
    // Two runs tell appending from overwriting: a log written afresh each time would end with one
    // entry, not two.
    for (int day = 0; day < 2; ++day) {
        const Finished cron = run({"sh", "-c", command});
        ASSERT_EQ(cron.status, 0) << command << "\n" << cron.err;
    }
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char today[16];
    // "%F" gives a date such as 2001-02-03, ten characters and the terminating zero, which fits
    // the buffer. The day is taken in UTC.
    std::strftime(today, sizeof today, "%F", &parts);
    // The expected totals come from the program itself, so this test is about the command around
    // them. Comparing parsed objects leaves key order and spacing out of it.
    nlohmann::json expected =
        nlohmann::json::parse(runVesk({"-C", "spool", "--stats", "--json"}).out);
    expected["day"] = today;
    std::istringstream log(testing::fileBytes("totals.jsonl"));
    int entries = 0;
    for (std::string entry; std::getline(log, entry); ++entries) {
        EXPECT_EQ(nlohmann::json::parse(entry), expected) << entry;
    }
    EXPECT_EQ(entries, 2);
}

// The manual's cron line for the node exporter, as cron would run it: the figures land whole under
// their name, and a run that fails leaves the last figures and no other file.
TEST(ManualPage, MetricsCronLineWritesWholeFiguresOrLeavesTheLast) {
    if (run({"groff", "--version"}).status != 0) GTEST_SKIP() << "groff is not installed";
    std::string warnings;
    const std::string line = manualLine(renderedManualPage(warnings), "*/5 * * * *");
    ASSERT_FALSE(line.empty());
    testing::ScratchDirectory scratch;
    fs::create_directory("spool");
    fs::create_directory("textfiles");
    samples::writeDirectory("spool/dirmes.sys", samples::realisticMessages(40, 2), 9);
    std::string command = std::regex_replace(line, std::regex{R"(^(\S+\s+){5})"}, "");
    replaceAll(command, "/var/lib/prometheus/node-exporter",
               (scratch.path() / "textfiles").string());
    replaceAll(command, " vesk ", " " VESK_BINARY " ");
    const auto names = [] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator("textfiles")) {
            found.push_back(entry.path().filename().string());
        }
        return found;
    };
    const std::string expected = runVesk({"-C", "spool", "--stats", "--openmetrics"}).out;
    std::string good = command;
    replaceAll(good, "/var/spool/bbs", (scratch.path() / "spool").string());
    ASSERT_NE(good, command) << "the line names no BBS directory";
    EXPECT_EQ(run({"sh", "-c", good}).status, 0) << good;
    EXPECT_EQ(testing::fileBytes("textfiles/vesk.prom"), expected);
    EXPECT_EQ(names(), std::vector<std::string>{"vesk.prom"});
    std::string failing = command;
    replaceAll(failing, "/var/spool/bbs", (scratch.path() / "missing").string());
    run({"sh", "-c", failing});
    EXPECT_EQ(testing::fileBytes("textfiles/vesk.prom"), expected);
    EXPECT_EQ(names(), std::vector<std::string>{"vesk.prom"}) << failing;
}

// The manual's jq query picks the messages addressed to WW, and only those.
TEST(ManualPage, JqQueryFindsTheMessagesAddressedToWw) {
    if (run({"groff", "--version"}).status != 0 || !haveJq()) GTEST_SKIP() << "no groff or jq";
    std::string warnings;
    std::string command = manualLine(renderedManualPage(warnings), "vesk --list --json | jq");
    ASSERT_FALSE(command.empty());
    command.replace(0, 4, VESK_BINARY);
    testing::ScratchDirectory scratch;
    std::vector<MessageRecord> messages;
    std::string expected;
    // The lower-case, longer, empty and different addresses are there to be rejected; the query
    // must pick positions 0, 3 and 6.
    const char* addresses[] = {"WW", "EU", "ww", "WW", "WWW", "", "WW"};
    for (std::size_t i = 0; i < std::size(addresses); ++i) {
        MessageRecord record = samples::message('B', '$', "ALL", addresses[i]);
        record.sender = samples::field<7>("N" + std::to_string(i) + "CALL");
        record.title = samples::field<81>("Title " + std::to_string(i));
        messages.push_back(record);
        // The conversion makes this a comparison of text; two plain char pointers would be
        // compared by address.
        if (std::string{addresses[i]} == "WW") {
            // Message numbers start at 1 while the index starts at 0, so index 3 gives "4",
            // "N3CALL" and "Title 3", separated by tabs.
            expected += std::to_string(i + 1) + "\tN" + std::to_string(i) + "CALL\tTitle " +
                        std::to_string(i) + "\n";
        }
    }
    samples::writeDirectory("dirmes.sys", messages);
    const Finished query = run({"sh", "-c", command});
    EXPECT_EQ(query.status, 0) << query.err;
    EXPECT_EQ(query.out, expected);
}

// The manual's --stats --json example is what the program prints on the demo directory, byte for
// byte: the 999 messages that scripts/demo generates.
TEST(ManualPage, StatsExampleIsWhatTheProgramPrints) {
    if (run({"groff", "--version"}).status != 0) GTEST_SKIP() << "groff is not installed";
    std::string warnings;
    const std::string example = manualLine(renderedManualPage(warnings), "{\"messages\":");
    ASSERT_FALSE(example.empty());
    testing::ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(999));
    // The example in the manual must be renewed whenever the generated messages or the JSON output
    // change. manualLine drops the newline, so it is added back here.
    EXPECT_EQ(runVesk({"--stats", "--json"}).out, example + "\n");
}

}  // namespace
}  // namespace vesk
