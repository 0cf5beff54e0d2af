// The sample records: their encoding against the decoder, the generator's variety, the files it
// writes and the command that writes them.
#include "sample_records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "directory/field_text.hpp"
#include "processes.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

// The size is passed along with the pointer because records hold NUL bytes, at which a plain C
// string would end.
std::string bytesOf(const RecordBuffer& buffer) {
    return {buffer.data(), buffer.size()};
}

// Gathers the fields into a tuple so that two records compare with one ==. A field missing from
// this list would drop out of the round-trip check unnoticed.
auto fieldsOf(const MessageRecord& r) {
    return std::tuple{r.type,   r.status,    r.number, r.size,  r.date,     r.fromBbs,  r.atBbs,
                      r.sender, r.recipient, r.bid,    r.title, r.trailer1, r.trailer2, r.trailer3};
}

TEST(EncodeRecord, IsTheInverseOfDecodeRecord) {
    for (const MessageRecord& record : samples::realisticMessages(300, 7)) {
        EXPECT_EQ(fieldsOf(decodeRecord(samples::encodeRecord(record))), fieldsOf(record));
    }
    // Every byte the decoder reads, from the other side; the undecoded trailer bytes stay NUL.
    RecordBuffer buffer;
    // Each of the 194 bytes gets a value of its own, as 194 is below 256, so a field read from or
    // written to the wrong offset shows up. The sum wraps on the way: i = 127 gives 0xFF and i =
    // 128 gives 0.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(0x80 + i);
    // Only the first two bytes of each trailer survive decoding, so the rest must be NUL before
    // the comparison. For {170, 4} that clears bytes 172 and 173; for {184, 10} it clears 186 to
    // 193, the end of the record.
    const struct { std::size_t offset, width; } trailers[] = {{170, 4}, {174, 10}, {184, 10}};
    for (const auto& t : trailers) {
        std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(t.offset + 2), t.width - 2, '\0');
    }
    EXPECT_EQ(bytesOf(samples::encodeRecord(decodeRecord(buffer))), bytesOf(buffer));
}

TEST(RealisticMessages, TheSameSeedGivesTheSameMessages) {
    // Joins the encoded records of a whole run into one string, so a difference in any encoded
    // byte of any message counts.
    const auto encoded = [](int count, std::uint32_t seed) {
        std::string bytes;
        for (const MessageRecord& r : samples::realisticMessages(count, seed)) {
            bytes += bytesOf(samples::encodeRecord(r));
        }
        return bytes;
    };
    EXPECT_EQ(encoded(200, 5), encoded(200, 5));
    EXPECT_NE(encoded(200, 5), encoded(200, 6));
}

// The cases below measure and compare this extracted text; those about a missing NUL look at the
// last raw byte of the field instead.
std::string_view textOf(std::string_view field) {
    return extractField(0, field).text;
}

// Enough of every kind of message for the views' tests to find what they look for.
TEST(RealisticMessages, CoverWhatTheViewsLookFor) {
    const auto messages = samples::realisticMessages(3000);
    // The bounds are shares of this total, multiplied before dividing so that integer division
    // loses nothing: for 3000 messages, 4 / 10 to 7 / 10 allows 1200 to 2100 bulletins.
    const std::size_t total = messages.size();
    using Check = std::function<bool(const MessageRecord&)>;
    const auto typed = [](char type) {
        // Captured by value, because the returned check outlives the call that made it and its
        // parameter.
        return Check{[=](const MessageRecord& r) { return r.type == type; }};
    };
    const auto status = [](char s) {
        return Check{[=](const MessageRecord& r) { return r.status == s; }};
    };
    const auto to = [](std::size_t length) {
        return Check{[=](const MessageRecord& r) {
            return textOf(fieldView(r.recipient)).size() == length;
        }};
    };
    // The view is kept inside the check, so the text passed in must outlive the cases; the string
    // literals used here do.
    const auto at = [](std::string_view text) {
        return Check{[=](const MessageRecord& r) { return textOf(fieldView(r.atBbs)) == text; }};
    };
    const struct {
        const char* name;
        Check test;
        // Both bounds are inclusive. A least of 1 asks only that the kind occurs at all, for kinds
        // meant to be rare.
        std::size_t least;
        std::size_t most;
    } cases[] = {
        {"bulletins", typed('B'), total * 4 / 10, total * 7 / 10},
        {"personal mail", typed('P'), total * 25 / 100, total / 2},
        {"traffic", typed('T'), 1, total / 10},
        {"other types",
         [](const MessageRecord& r) { return r.type != 'B' && r.type != 'P' && r.type != 'T'; }, 1,
         total / 10},
        {"status $", status('$'), total / 20, total / 2},
        {"status F", status('F'), total / 20, total / 2},
        {"status X", status('X'), 1, total / 4},
        {"status Y", status('Y'), total / 20, total / 2},
        {"status A", status('A'), 1, total / 4},
        {"status K", status('K'), total / 20, total / 2},
        {"status N", status('N'), 1, total / 4},
        {"other statuses",
         [](const MessageRecord& r) {
             // These are the seven statuses that have cases of their own above; a new one belongs
             // in both places.
             return std::string_view("$FXYAKN").find(r.status) == std::string_view::npos;
         },
         1, total / 10},
        {"to EU", at("EU"), 1, total / 4},
        {"to WW", at("WW"), 1, total / 4},
        {"hierarchical address",
         [](const MessageRecord& r) {
             return textOf(fieldView(r.atBbs)).find(".#") != std::string_view::npos;
         },
         total / 4, total},
        {"atBbs without NUL", [](const MessageRecord& r) { return r.atBbs.back() != '\0'; }, 1,
         total / 10},
        {"recipient of six", to(6), total / 20, total},
        {"recipient of seven", to(7), 1, total / 5},
        {"no recipient", to(0), 1, total / 20},
        {"large", [](const MessageRecord& r) { return r.size > 20000; }, 1, total / 10},
        {"long title",
         [](const MessageRecord& r) { return textOf(fieldView(r.title)).size() >= 66; }, 1,
         total / 5},
        {"title without NUL", [](const MessageRecord& r) { return r.title.back() != '\0'; }, 1,
         total / 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // count_if gives a signed count, which is cast to compare with the unsigned bounds.
        const auto count =
            static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), c.test));
        EXPECT_GE(count, c.least);
        EXPECT_LE(count, c.most);
    }
}

TEST(RealisticMessages, NumbersRiseAndDatesMoveForwardOverRecentYears) {
    const auto messages = samples::realisticMessages(5000, 3);
    // The start of 2019 and of 2025 in UTC, as seconds since 1970. The first is allowed as a date
    // and the second is not.
    const std::int32_t from2019 = 1546300800;
    const std::int32_t to2025 = 1735689600;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        const MessageRecord& m = messages[i];
        EXPECT_GE(m.size, 100);
        EXPECT_GE(m.date, from2019);
        EXPECT_LT(m.date, to2025);
        // The first message has no predecessor, and i - 1 would wrap around to a huge index.
        if (i == 0) continue;
        // Numbers must rise strictly, while neighbouring messages may share a date.
        EXPECT_GT(m.number, messages[i - 1].number);
        EXPECT_GE(m.date, messages[i - 1].date);
    }
    // The run must span more than three years, 94608000 seconds, so dates that stay bunched
    // together fail even if they are in order.
    EXPECT_GT(messages.back().date - messages.front().date, 3 * 365 * 86400);
}

// The survey's texts of a directory: the first six bytes of each bulletin's recipient, as the
// survey cuts them.
std::set<std::string> bulletinTexts(const std::vector<MessageRecord>& messages) {
    std::set<std::string> texts;
    for (const MessageRecord& m : messages) {
        if (m.type != 'B') continue;
        // The cut to six bytes comes before the extraction, so recipients that differ only from
        // the seventh byte on count as one text.
        texts.insert(std::string{extractField(0, fieldView(m.recipient).substr(0, 6)).text});
    }
    return texts;
}

// With local groups a survey has pages of texts to list; without them, a handful of topics.
TEST(RealisticMessages, LocalGroupsAddHundredsOfRecipientsToTheBulletins) {
    struct Case {
        int groups;
        std::size_t fewest;
        std::size_t most;
    };
    // The upper bounds are the number of groups plus 20, the most that the topics alone may give.
    // The lower ones leave room for groups that do not turn up as a text of their own: 1000 groups
    // pass with 600 texts.
    for (const Case c : {Case{0, 10, 20}, Case{300, 250, 320}, Case{1000, 600, 1020}}) {
        SCOPED_TRACE(c.groups);
        const auto messages = samples::realisticMessages(40000, 7, c.groups);
        const std::set<std::string> texts = bulletinTexts(messages);
        EXPECT_GE(texts.size(), c.fewest);
        EXPECT_LE(texts.size(), c.most);
    }
}

TEST(WriteDirectory, HeaderMessagesAndTrailingPiece) {
    ScratchDirectory scratch;
    const auto messages = samples::realisticMessages(4);
    samples::writeDirectory("dir.sys", messages, 50);
    const std::string bytes = testing::fileBytes("dir.sys");
    // One header, four messages and the trailing piece make 194 * 5 + 50 = 1020 bytes. The test
    // stops here on another size, since substr throws when it starts past the end.
    ASSERT_EQ(bytes.size(), 194u * 5 + 50);
    EXPECT_EQ(bytes.substr(0, 194), bytesOf(samples::headerRecord()));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // The header takes the first 194 bytes, so message i starts at 194 * (i + 1): message 0 at
        // 194, message 3 at 776.
        EXPECT_EQ(bytes.substr(194 * (i + 1), 194), bytesOf(samples::encodeRecord(messages[i])));
    }

    // Appending goes straight after the trailing piece, at byte 1020, without filling that piece
    // up to a whole record first.
    samples::appendRecords("dir.sys", {samples::message('P', 'N', "N0CALL", "")});
    EXPECT_EQ(testing::fileBytes("dir.sys").substr(bytes.size()),
              bytesOf(samples::encodeRecord(samples::message('P', 'N', "N0CALL", ""))));

    // A trailing piece of 194 bytes would be a whole record and is refused as a bad argument; a
    // path that cannot be written is a run-time failure.
    EXPECT_THROW(samples::writeDirectory("dir.sys", messages, 194), std::invalid_argument);
    EXPECT_THROW(samples::writeDirectory("missing/dir.sys", messages), std::runtime_error);
    EXPECT_THROW(samples::appendRecords("missing/dir.sys", messages), std::runtime_error);
}

// Nothing in the header may pass for a message the views count.
TEST(HeaderRecord, IsNoMessage) {
    const MessageRecord header = decodeRecord(samples::headerRecord());
    EXPECT_EQ(header.type, '\0');
    EXPECT_EQ(header.status, '\0');
}

// Leaves the command's output in the files out and err for the caller to read. The arguments go
// through the shell unquoted, so blanks separate them and shell characters would be interpreted.
int exitStatusOf(const std::string& arguments) {
    const std::string command = std::string(VESK_SAMPLE_BINARY) + " " + arguments + " >out 2>err";
    return testing::shellStatus(command);
}

TEST(SampleCommand, WritesWhatItIsAskedFor) {
    // Builds the reference file through the library with the same count, seed and trailing size
    // that the command should have used.
    const auto directoryOf = [](int count, std::uint32_t seed, int trailing) {
        samples::writeDirectory("expected", samples::realisticMessages(count, seed), trailing);
        return testing::fileBytes("expected");
    };
    const struct {
        std::string arguments;
        std::string file;
        // A function rather than a ready string, because it writes a file and so must run while
        // the scratch directory of its case exists.
        std::function<std::string()> expected;
    } cases[] = {
        {"", "dirmes.sys", [&] { return directoryOf(1000, 1, 0); }},
        {"--messages 3 --trailing 5 out.sys", "out.sys", [&] { return directoryOf(3, 1, 5); }},
        {"--seed 7 --messages 0", "dirmes.sys", [&] { return directoryOf(0, 7, 0); }},
        {"other.sys --seed 4294967295 --messages 2", "other.sys",
         [&] { return directoryOf(2, 4294967295u, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // A new directory for each case, so a file left by an earlier case cannot pass for this
        // one's output.
        ScratchDirectory scratch;
        ASSERT_EQ(exitStatusOf(c.arguments), 0) << testing::fileBytes("err");
        EXPECT_EQ(testing::fileBytes(c.file), c.expected());
    }
}

TEST(SampleCommand, RefusesBadArguments) {
    // The numeric cases sit at the edges: 4294967296 is one more than the largest seed accepted
    // above, and 194 is a whole record.
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {"--help", 0},         {"--messages", 2},        {"--messages -1", 2},
        {"--messages 12x", 2}, {"--seed 4294967296", 2}, {"--trailing 194", 2},
        {"--colour red", 2},   {"one.sys two.sys", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDirectory scratch;
        EXPECT_EQ(exitStatusOf(c.arguments), c.status);
        EXPECT_FALSE(fs::exists("dirmes.sys"));
        // Help that was asked for goes to standard output with status 0; after a bad argument the
        // usage text goes to standard error.
        EXPECT_NE(testing::fileBytes(c.status == 0 ? "out" : "err").find("usage: vesk-sample"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace vesk
