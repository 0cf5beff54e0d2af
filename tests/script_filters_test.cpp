// The filters of --list and --stats from outside, as a script runs them: a small directory made
// here, each set of filters checked against the message numbers it must give, and every kind of
// bad value refused before anything is written.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "fixture_messages.hpp"
#include "library_calendar.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

using testing::Finished;
using testing::FixtureMessage;
using testing::runVesk;
using testing::ScratchDirectory;
using testing::utc;

// type, status, number, size, date, From, its BBS, To, @ BBS, BID, Title
const std::vector<FixtureMessage> fixture{
    {'B', 'N', 101, 1000, utc(2026, 11, 30, 23, 59, 59), "N0ABC", nullptr, "WX", "WW", "101_N0BBS",
     "Storm"},
    {'B', 'N', 102, 1000, utc(2026, 12, 1), "N0ABC", nullptr, "ALL", "EU", "102_N0BBS",
     "Net tonight"},
    {'P', 'N', 103, 1000, utc(2026, 12, 1, 8, 30), "K1XYZ", nullptr, "N0ABC", "N0BBS", "M103",
     "Re: sked"},
    {'B', 'Y', 104, 1000, utc(2026, 12, 24, 12, 0, 59), "n0abc", nullptr, "WXNET", "WW",
     "104_N0BBS", "Caf\x82 [news]"},
    {'B', '$', 105, 1000, utc(2026, 12, 24, 12, 1), "N0ABCD", nullptr, "WX", "NOAM", "105_K0BBS",
     "Keps"},
    {'P', 'K', 106, 1000, utc(2027, 1, 1), "W1AW", nullptr, "K1XYZ", "K0BBS", "M106",
     "storm report"},
};

// The program runs without -C, so it reads the directory it is started in. Each test therefore
// makes its ScratchDirectory first and calls this second.
void writeFixture() {
    testing::writeFixtureMessages(fixture, 60);
}

// The message numbers, the fourth column of each line of --list.
std::vector<int> listedNumbers(const std::string& out) {
    std::vector<int> numbers;
    std::istringstream lines(out);
    // Output without lines gives an empty vector, which is what the cases that expect no message
    // compare against.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream columns(line);
        std::string column;
        // Each pass overwrites the column, so after four of them it holds the number, behind
        // position, type and status. Columns are cut at tabs alone, so an empty one still counts.
        for (int i = 0; i < 4; ++i) std::getline(columns, column, '\t');
        // Text that does not start with a number makes std::stoi throw, which fails the test
        // instead of passing a wrong row on.
        numbers.push_back(std::stoi(column));
    }
    return numbers;
}

// Both parameters are copies, so a caller's filters stay as they were and can serve a second mode.
// With "--list" and {"--type", "P"} the result is {"--list", "--type", "P"}.
std::vector<std::string> withMode(std::string mode, std::vector<std::string> filters) {
    filters.insert(filters.begin(), std::move(mode));
    return filters;
}

// Each set of filters runs through two modes: --list proves which messages pass, --stats that the
// totals count as many of them.
TEST(ScriptFilters, ListAndCountExactlyTheMessagesThatPassThemAll) {
    ScratchDirectory scratch;
    writeFixture();
    struct Case {
        std::vector<std::string> filters;
        std::vector<int> numbers;
    };
    // The fixture sits on the edges these cases probe. Names match whole and without regard to
    // case: N0ABC finds 104's n0abc, but 105's N0ABCD only with a star. An end time covers its
    // whole unit: --until 12:00 keeps 104 at 12:00:59 and drops 105 at 12:01:00, and --until
    // 2026-11-30 keeps 101 at 23:59:59. The title is given in UTF-8 and must find the code page
    // 437 byte 0x82 of 104. In the case before last, the two --to patterns together pass 101, 104
    // and 105, and --number 105- leaves 105.
    const std::vector<Case> cases{
        {{}, {101, 102, 103, 104, 105, 106}},
        {{"--from", "N0ABC", "--status", "N", "--since", "2026-12-01"}, {102}},
        {{"--from", "N0ABC"}, {101, 102, 104}},
        {{"--from", "n0abc*"}, {101, 102, 104, 105}},
        {{"--to", "WX*"}, {101, 104, 105}},
        {{"--to", "wx"}, {101, 105}},
        {{"--at", "?? "}, {}},
        {{"--at", "[EW][UW]"}, {101, 102, 104}},
        {{"--bid", "*_N0BBS"}, {101, 102, 104}},
        {{"--bid", "M*"}, {103, 106}},
        {{"--title", "storm*"}, {101, 106}},
        {{"--title", "caf\xC3\xA9 \\[NEWS]"}, {104}},
        {{"--title", "*[[]*"}, {104}},
        {{"--type", "P"}, {103, 106}},
        {{"--status", "NY"}, {101, 102, 103, 104}},
        {{"--status", "$K"}, {105, 106}},
        {{"--number", "103"}, {103}},
        {{"--number", "102-104"}, {102, 103, 104}},
        {{"--number", "105-"}, {105, 106}},
        {{"--number", "-101"}, {101}},
        {{"--number=-102"}, {101, 102}},
        {{"--since", "2026-12-24T12:01"}, {105, 106}},
        {{"--until", "2026-12-24T12:00"}, {101, 102, 103, 104}},
        {{"--until", "2026-11-30"}, {101}},
        {{"--since", "2026-12-01", "--until", "2026-12-01"}, {102, 103}},
        {{"--since", "2027-01-01T00:00:01"}, {}},
        {{"--type", "B", "--to", "WX*", "--number", "-104"}, {101, 104}},
        // The same field again widens it, another field narrows it.
        {{"--to", "wx", "--to", "WX*", "--number", "105-"}, {105}},
        {{"--bid", "M*", "--title", "storm*", "--bid", "*_N0BBS"}, {101, 106}},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& filter : c.filters) name += filter + " ";
        SCOPED_TRACE(name);
        const Finished listed = runVesk(withMode("--list", c.filters));
        EXPECT_EQ(listed.status, 0);
        EXPECT_EQ(listed.err, "");
        // The vectors are compared in order, so the list must also keep the order of the directory
        // and repeat nothing.
        EXPECT_EQ(listedNumbers(listed.out), c.numbers);

        std::vector<std::string> stats = withMode("--stats", c.filters);
        stats.push_back("--json");
        const Finished counted = runVesk(stats);
        // This one asserts, because parsing the output of a failed run would throw and hide the
        // status.
        ASSERT_EQ(counted.status, 0);
        const nlohmann::json totals = nlohmann::json::parse(counted.out);
        EXPECT_EQ(totals["messages"], c.numbers.size());
    }
}

// Only 102 has both status N and EU. 101 and 103 share the status but not the area, so one
// bulletin is left, and the WW and Y figures must be 0 although the fixture holds such messages.
TEST(ScriptFilters, CountTheTotalsOfThePassingMessagesOnly) {
    ScratchDirectory scratch;
    writeFixture();
    const Finished counted = runVesk({"--stats", "--json", "--status", "N", "--at", "EU"});
    ASSERT_EQ(counted.status, 0);
    const nlohmann::json totals = nlohmann::json::parse(counted.out);
    EXPECT_EQ(totals["messages"], 1);
    EXPECT_EQ(totals["bulletins"], 1);
    EXPECT_EQ(totals["personal"], 0);
    EXPECT_EQ(totals["at_eu"], 1);
    EXPECT_EQ(totals["at_ww"], 0);
    EXPECT_EQ(totals["status"]["Y"], 0);
}

// The "label value" lines of --stats, by label.
std::map<std::string, std::string> statsFigures(const std::string& out) {
    std::map<std::string, std::string> figures;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // A label may hold spaces itself, so the line is cut from its end. In "total size  3000"
        // the last space is at 11, so the value starts at 12; the last character before the
        // padding is at 9, so the label is the first 10 characters.
        const std::size_t valueStart = line.find_last_of(' ') + 1;
        const std::size_t labelEnd = line.find_last_not_of(' ', valueStart - 1) + 1;
        figures[line.substr(0, labelEnd)] = line.substr(valueStart);
    }
    return figures;
}

// Every form of the totals counts the passing messages alone, each type and status among them.
TEST(ScriptFilters, EveryFormOfTheTotalsCountsThePassingMessagesOnly) {
    ScratchDirectory scratch;
    writeFixture();
    const std::vector<std::string> filters{"--type", "B", "--status", "NY"};  // 101, 102 and 104

    std::vector<std::string> arguments = withMode("--stats", filters);
    const Finished text = runVesk(arguments);
    ASSERT_EQ(text.status, 0) << text.err;
    // The whole map is compared, so a missing line fails and so does an extra one, such as a type
    // P line. The size is 3 times 1000; 101 and 104 go to WW, 102 to EU.
    const std::map<std::string, std::string> expectedLines{
        {"messages", "3"}, {"bulletins", "3"},     {"personal", "0"}, {"status $", "0"},
        {"status F", "0"}, {"status X", "0"},      {"status Y", "1"}, {"status A", "0"},
        {"status K", "0"}, {"total size", "3000"}, {"to EU", "1"},    {"to WW", "2"},
        {"type B", "3"},   {"status N", "2"}};
    EXPECT_EQ(statsFigures(text.out), expectedLines);

    arguments.push_back("--json");
    const Finished json = runVesk(arguments);
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json totals = nlohmann::json::parse(json.out);
    EXPECT_EQ(totals["messages"], 3);
    // Comparing the whole object shows that a letter without passing messages is left out here,
    // not given as 0.
    EXPECT_EQ(totals["types"], nlohmann::json::parse(R"({"B":3})"));
    EXPECT_EQ(totals["statuses"], nlohmann::json::parse(R"({"N":2,"Y":1})"));

    // This replaces the --json added above, so that option must still be the last argument here.
    arguments.back() = "--openmetrics";
    const Finished metrics = runVesk(arguments);
    ASSERT_EQ(metrics.status, 0) << metrics.err;
    // Unlike the JSON objects, this form gives type P and status K with the value 0. The line feed
    // ending each sample keeps a value of 3 from matching 30.
    for (const char* sample :
         {"vesk_messages 3\n", "vesk_type_messages{type=\"B\"} 3\n",
          "vesk_type_messages{type=\"P\"} 0\n", "vesk_status_messages{status=\"N\"} 2\n",
          "vesk_status_messages{status=\"Y\"} 1\n", "vesk_status_messages{status=\"K\"} 0\n",
          "vesk_at_bbs_messages{at_bbs=\"WW\"} 2\n", "vesk_message_size_bytes 3000\n"}) {
        EXPECT_NE(metrics.out.find(sample), std::string::npos) << sample;
    }
}

TEST(ScriptFilters, RefuseEachKindOfBadValueInOneLineAndWriteNothing) {
    ScratchDirectory scratch;
    // The directory is a good one, so the refusals below can come only from the arguments.
    writeFixture();
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const std::string help = "; see 'vesk --help'\n";
    // Positions in a pattern count from 1 within the value at fault: the bracket of "WX[" is
    // character 3, and that of "B[" is character 2 although another --from stands before it. The
    // last three cases hold good values that are refused for want of a mode that takes filters.
    const std::vector<Case> cases{
        {{"--list", "--type", ""}, "vesk: option '--type': an empty list of letters"},
        {{"--stats", "--status", ""}, "vesk: option '--status': an empty list of letters"},
        {{"--list", "--since", "2026-02-30"}, "vesk: option '--since': no such date: '2026-02-30'"},
        {{"--list", "--until", "2026-12-24T25:00"},
         "vesk: option '--until': no such date: '2026-12-24T25:00'"},
        {{"--list", "--since", "1.12.2026"},
         "vesk: option '--since': wants a date in ISO 8601 such as 2026-12-01 or "
         "2026-12-24T12:00, not '1.12.2026'"},
        {{"--list", "--number", "9-3"},
         "vesk: option '--number': '9-3' runs backwards: 9 is more "
         "than 3"},
        {{"--list", "--number", "ten"},
         "vesk: option '--number': wants N, N-M, N- or -M (whole numbers), not 'ten'"},
        {{"--list", "--to", "WX[", "--json"},
         "vesk: option '--to': the '[' at character 3 is never closed by ']'"},
        {{"--list", "--from", "A", "--from", "B["},
         "vesk: option '--from': the '[' at character 2 is never closed by ']'"},
        {{"--list", "--title"}, "vesk: option '--title' needs a value"},
        {{"--survey", "--bid", "X*"},
         "vesk: option '--bid' needs --list, --stats, --count-by or --follow"},
        {{"--at", "WW"}, "vesk: option '--at' needs --list, --stats, --count-by or --follow"},
        {{"--show", "1", "--type", "B"},
         "vesk: option '--type' needs --list, --stats, --count-by or --follow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Finished finished = runVesk(c.arguments);
        EXPECT_EQ(finished.status, 2);
        EXPECT_EQ(finished.out, "");
        // Standard error is compared whole, so a second line or a missing pointer to the help
        // fails too.
        EXPECT_EQ(finished.err, c.line + help);
    }
}

}  // namespace
}  // namespace vesk
