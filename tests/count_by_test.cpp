// --count-by from outside, as a script runs it: a small directory made here whose counts for every
// field, day and month are known, the filters and --top, both forms, and what is refused.
#include <gtest/gtest.h>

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

// type, status, number, size, date, From, its BBS, To, @ BBS, BID, Title. No message on 2026-11-01
// to 2026-11-30 nor on 2026-12-02.
const std::vector<FixtureMessage> fixture{
    {'B', 'N', 1001, 100, utc(2026, 10, 31, 23, 59, 59), "N0ABC", "N0BBS", "WX", "WW", nullptr,
     nullptr},
    {'B', 'N', 1001, 200, utc(2026, 12, 1), "N0ABC", "N0BBS", "ALL", "EU", nullptr, nullptr},
    {'P', 'Y', 1001, 300, utc(2026, 12, 1, 8, 30), "K1XYZ", "K1BBS", "N0ABC", "N0BBS", nullptr,
     nullptr},
    {'B', 'Y', 1001, 400, utc(2026, 12, 3, 12), "W1AW", "N0BBS", "WX", "WW", nullptr, nullptr},
    {'B', '$', 1001, 500, utc(2026, 12, 3, 13), "N0ABC", "N0BBS", "WX", "EU", nullptr, nullptr},
    {'P', 'K', 1001, 600, utc(2027, 1, 1), "W1AW", "K1BBS", "K1XYZ", "K1BBS", nullptr, nullptr},
};

// Writes into the current directory, so a ScratchDirectory has to be alive in the calling test.
void writeFixture() {
    testing::writeFixtureMessages(fixture, 50);
}

// Puts the option in front, so the first argument of a case has to be the field: {"at", "--top",
// "1"} runs as --count-by at --top 1.
std::vector<std::string> withCount(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--count-by");
    return arguments;
}

// Output lines are messages, bytes and text, parted by tabs. Names come with the most messages
// first, whatever their bytes: N0ABC with 3 messages and 800 bytes stands before W1AW with 2 and
// 1000. Equal counts go by text, so ALL, K1XYZ and N0ABC follow each other with 200, 600 and 300
// bytes. Days and months run in calendar order instead.
TEST(CountBy, EachFieldDayAndMonthWithItsMessagesAndBytesThenTheWhole) {
    ScratchDirectory scratch;
    writeFixture();
    struct Case {
        std::vector<std::string> arguments;
        std::string lines;
    };
    // The sum of the fixture: six messages of 100 to 600 bytes make 2100. A filter changes this
    // last line, --type B giving 4 and 1200, but --top does not: it cuts the groups shown and
    // leaves the whole at six.
    const std::string whole = "6\t2100\t(all)\n";
    const std::vector<Case> cases{
        {{"from"}, "3\t800\tN0ABC\n2\t1000\tW1AW\n1\t300\tK1XYZ\n" + whole},
        {{"from-bbs"}, "4\t1200\tN0BBS\n2\t900\tK1BBS\n" + whole},
        {{"to"}, "3\t1000\tWX\n1\t200\tALL\n1\t600\tK1XYZ\n1\t300\tN0ABC\n" + whole},
        {{"at"}, "2\t700\tEU\n2\t500\tWW\n1\t600\tK1BBS\n1\t300\tN0BBS\n" + whole},
        {{"type"}, "4\t1200\tB\n2\t900\tP\n" + whole},
        {{"status"}, "2\t300\tN\n2\t700\tY\n1\t500\t$\n1\t600\tK\n" + whole},
        {{"month"}, "1\t100\t2026-10\n0\t0\t2026-11\n4\t1400\t2026-12\n1\t600\t2027-01\n" + whole},
        // The range the filters name, also past the last message; the whole is what they let pass.
        {{"day", "--since", "2026-12-01", "--until", "2026-12-04"},
         "2\t500\t2026-12-01\n0\t0\t2026-12-02\n2\t900\t2026-12-03\n0\t0\t2026-12-04\n"
         "4\t1400\t(all)\n"},
        {{"day", "--since", "2026-12-02T06:00"},
         "0\t0\t2026-12-02\n2\t900\t2026-12-03\n0\t0\t2026-12-04\n"},  // and on to 2027-01-01
        {{"to", "--type", "B"}, "3\t1000\tWX\n1\t200\tALL\n4\t1200\t(all)\n"},
        {{"at", "--top", "1"}, "2\t700\tEU\n" + whole},
        {{"at", "--top", "9"}, "2\t700\tEU\n2\t500\tWW\n1\t600\tK1BBS\n1\t300\tN0BBS\n" + whole},
        {{"from", "--from", "NOBODY"}, "0\t0\t(all)\n"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& argument : c.arguments) name += argument + " ";
        SCOPED_TRACE(name);
        const Finished counted = runVesk(withCount(c.arguments));
        EXPECT_EQ(counted.status, 0);
        EXPECT_EQ(counted.err, "");
        // Compares only as much of the output as the case spells out, which lets the one from
        // 2026-12-02 stop before its rows up to 2027-01-01. Output shorter than expected still
        // fails, as substr() then returns what there is.
        EXPECT_EQ(counted.out.substr(0, c.lines.size()), c.lines);
    }
}

TEST(CountBy, EveryDayFromTheFirstToTheLastAGapAsARowOfZeros) {
    ScratchDirectory scratch;
    writeFixture();
    const Finished counted = runVesk({"--count-by", "day"});
    // Fatal, like the check of the number of lines below, because the fixed indexes that follow
    // would otherwise read past the end.
    ASSERT_EQ(counted.status, 0);
    std::vector<std::string> lines;
    std::istringstream stream(counted.out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    // 2026-10-31, the 30 days of November, the 31 of December and 2027-01-01, then the whole.
    ASSERT_EQ(lines.size(), 1U + 30 + 31 + 1 + 1);
    EXPECT_EQ(lines.front(), "1\t100\t2026-10-31");
    EXPECT_EQ(lines[1], "0\t0\t2026-11-01");
    EXPECT_EQ(lines[31], "2\t500\t2026-12-01");
    EXPECT_EQ(lines[32], "0\t0\t2026-12-02");
    EXPECT_EQ(lines[62], "1\t600\t2027-01-01");
    EXPECT_EQ(lines.back(), "6\t2100\t(all)");
}

TEST(CountBy, JsonIsAnArrayOfTheGroupsWithTheirTextsAsListWritesThem) {
    ScratchDirectory scratch;
    // The two equal texts are kept apart by another one, so grouping cannot rest on neighbours: 10
    // and 30 bytes must still add up to 40. Byte 0x82 is é in code page 437, and 0x07 and the
    // quote need escaping in JSON.
    std::vector<MessageRecord> records{
        samples::message('B', 'N', "ALL", "Caf\x82", 10),
        samples::message('B', 'N', "ALL", "A\x07\"", 20),
        samples::message('B', 'N', "ALL", "Caf\x82", 30),
    };
    samples::writeDirectory(directoryFileName, records);
    const Finished json = runVesk({"--count-by", "at", "--json"});
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(json.out,
              "[{\"text\":\"Caf\xC3\xA9\",\"messages\":2,\"bytes\":40},"
              "{\"text\":\"A\\u0007\\\"\",\"messages\":1,\"bytes\":20}]\n");
    const Finished text = runVesk({"--count-by", "at"});
    EXPECT_EQ(text.out, "2\t40\tCaf\xC3\xA9\n1\t20\tA^G\"\n3\t60\t(all)\n");

    // From here on the counts are those of the fixture, not of the three records above.
    writeFixture();
    const Finished top = runVesk({"--count-by", "from-bbs", "--top", "1", "--json"});
    ASSERT_EQ(top.status, 0);
    const nlohmann::json groups = nlohmann::json::parse(top.out);
    // Parsed on both sides, so neither spacing nor the order of the keys matters.
    EXPECT_EQ(groups, nlohmann::json::parse(R"([{"text":"N0BBS","messages":4,"bytes":1200}])"));
    const Finished days =
        runVesk({"--count-by", "day", "--json", "--since", "2026-12-02", "--until", "2026-12-02"});
    // A range of one day without messages still gives its row of zeros, not an empty array.
    EXPECT_EQ(days.out, "[{\"text\":\"2026-12-02\",\"messages\":0,\"bytes\":0}]\n");
}

TEST(CountBy, WhatIsRefusedBeforeAnythingIsRead) {
    // No directory is written into it, so each refusal has to come from the arguments alone.
    ScratchDirectory scratch;
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Every refusal ends this way, so the cases give only the part before it.
    const std::string see = "; see 'vesk --help'\n";
    const std::vector<Case> cases{
        {{"--count-by", "title"},
         "vesk: option '--count-by' takes from, from-bbs, to, at, type, status, day or month, "
         "not 'title'"},
        {{"--count-by"}, "vesk: option '--count-by' needs a value"},
        {{"--count-by", "to", "--top", "0"},
         "vesk: option '--top' needs a whole number of at least 1, not '0'"},
        {{"--count-by", "to", "--top", "x"},
         "vesk: option '--top' needs a whole number of at least 1, not 'x'"},
        {{"--list", "--top", "3"}, "vesk: option '--top' needs --count-by"},
        {{"--count-by", "to", "--openmetrics"}, "vesk: option '--openmetrics' needs --stats"},
        {{"--count-by", "to", "--list"},
         "vesk: options '--count-by' and '--list' do not go together"},
        {{"--count-by", "to", "--count-by", "at"}, "vesk: option '--count-by' given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const Finished refused = runVesk(c.arguments);
        // A refusal is status 2 with the message on standard error; standard output stays empty,
        // so a script reading it gets no half answer.
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, c.error + see);
    }
}

}  // namespace
}  // namespace vesk
