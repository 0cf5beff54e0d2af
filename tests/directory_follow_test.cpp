// The follow rules on real directory files: what a look after a change tells, message by message,
// when messages are known by their number.
#include "analysis/directory_follow.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "sample_records.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

using testing::ScratchDirectory;

// One event as the test writes it: "new 3 #1002" (the event, the place, the number).
std::string eventText(std::string_view event, std::int64_t position, std::int32_t number) {
    return std::string{event} + " " + std::to_string(position) + " #" + std::to_string(number);
}

// Workers of a look: none, and a few, which a first look of several blocks takes.
constexpr std::array lookWorkers{0, 3};

std::vector<std::string> lookAt(KnownMessages& known, const RecordTest& includes = {},
                                int workers = 0, bool told = true) {
    std::vector<std::string> events;
    FollowReport report{
        [&](FollowEvent event, std::int64_t position, RecordBytes bytes) {
            events.push_back(
                eventText(followEventName(event), position, decodeRecord(bytes).number));
        },
        [&](std::int64_t position, std::int32_t number) {
            events.push_back(eventText("removed", position, number));
        },
    };
    if (!told) report.message = {};
    MessageDirectory directory = openDirectory();
    followDirectory(known, directory, includes, workers, report);
    return events;
}

MessageRecord numbered(std::int32_t number, char status = '$') {
    MessageRecord record = samples::message('B', status, "ALL", "WW", 100 + number);
    record.number = number;
    return record;
}

std::vector<MessageRecord> numberedFrom(std::int32_t first, int count) {
    std::vector<MessageRecord> messages;
    for (int i = 0; i < count; ++i) messages.push_back(numbered(first + i));
    return messages;
}

std::vector<std::string> every(std::string_view event, const std::vector<MessageRecord>& messages) {
    std::vector<std::string> events;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        events.push_back(eventText(event, static_cast<std::int64_t>(i + 1), messages[i].number));
    }
    return events;
}

// A change of what the directory holds, and the events of the look after it.
struct Case {
    const char* name;
    std::vector<MessageRecord> before;
    std::vector<MessageRecord> after;
    std::vector<std::string> events;
    int trailingBytes = 0;  // after: a record still being written
};

MessageRecord withStatus(MessageRecord record, char status) {
    record.status = status;
    return record;
}

// The same message with bytes changed that are not part of any text, or not compared.
MessageRecord withLeftovers(MessageRecord record) {
    std::memcpy(record.title.data() + 60, "leftover", 8);
    std::memcpy(record.atBbs.data() + 10, "junk", 4);
    record.trailer2 = 4660;
    return record;
}

MessageRecord redated(MessageRecord record, std::int32_t seconds) {
    record.date += seconds;
    return record;
}

MessageRecord readdressed(MessageRecord record) {
    record.atBbs = samples::field<41>("EU");
    return record;
}

std::vector<Case> cases() {
    const std::vector<MessageRecord> five = numberedFrom(1001, 5);
    const MessageRecord copyA = withStatus(numbered(7), 'N');
    const MessageRecord copyB = withStatus(numbered(7), 'Y');
    return {
        {"appended", five, numberedFrom(1001, 7), {"new 6 #1006", "new 7 #1007"}},
        {"status becomes K, bulletin readdressed",
         five,
         {five[0], withStatus(five[1], 'K'), five[2], readdressed(five[3]), five[4]},
         {"changed 2 #1002", "changed 4 #1004"}},
        {"packed: every later message moves up",
         five,
         {five[0], five[2], five[4]},
         {"removed 2 #1002", "removed 4 #1004"}},
        {"packed and appended in one rewrite",
         five,
         {five[1], five[2], five[3], five[4], numbered(1006)},
         {"new 5 #1006", "removed 1 #1001"}},
        {"the same messages in another order",
         five,
         {five[4], five[3], five[2], five[1], five[0]},
         {}},
        {"a date rewritten in place, by an hour and by a second",
         five,
         {five[0], redated(five[1], 3600), five[2], redated(five[3], -1), five[4]},
         {"changed 2 #1002", "changed 4 #1004"}},
        {"bytes after a NUL and the trailer are not compared",
         five,
         {five[0], withLeftovers(five[1]), five[2], five[3], five[4]},
         {}},
        {"cut to nothing", five, {}, every("removed", five)},
        {"a record half written is not a message yet", five, five, {}, 120},
        {"two copies of a number: the second removed",
         {copyA, numbered(8), copyB},
         {copyA, numbered(8)},
         {"removed 3 #7"}},
        {"two copies of a number: the first removed, the second moves to its place",
         {copyA, numbered(8), copyB},
         {copyB, numbered(8)},
         {"changed 1 #7", "removed 3 #7"}},
        {"a second copy of a number appears", {copyA}, {copyA, copyB}, {"new 2 #7"}},
    };
}

// A directory of several whole blocks of a pass (a look takes a block whose bytes are as they were
// without a fingerprint of each record): a change anywhere in a block is seen, and what only
// moves or changes behind a NUL is not.
std::vector<Case> blockCases() {
    const int count = 3 * static_cast<int>(blockRecords) + 200;
    const std::vector<MessageRecord> many = numberedFrom(1, count);
    const auto changedAt = [&many](std::size_t place, MessageRecord record) {
        std::vector<MessageRecord> after = many;
        after[place] = record;
        return after;
    };
    std::vector<MessageRecord> traded = many;
    std::swap(traded[10], traded[20]);
    traded[1400] = withStatus(traded[1400], 'K');
    std::vector<MessageRecord> packed = many;
    packed.erase(packed.begin() + 5);
    std::vector<MessageRecord> renumbered = many;
    renumbered[2000].number = many[3000].number;
    std::vector<MessageRecord> grown = many;
    grown.push_back(numbered(count + 1));
    return {
        {"a status in the middle of the second block",
         many,
         changedAt(2000, withStatus(many[2000], 'K')),
         {"changed 2001 #2001"}},
        {"a date in the first block, by a second",
         many,
         changedAt(7, redated(many[7], 1)),
         {"changed 8 #8"}},
        {"a byte behind a NUL in the last whole block",
         many,
         changedAt(3 * blockRecords - 1, withLeftovers(many[3 * blockRecords - 1])),
         {}},
        {"two messages trade places, and one in the next block changes",
         many,
         traded,
         {"changed 1401 #1401"}},
        {"packed in the first block: every later block moves", many, packed, {"removed 6 #6"}},
        {"a number of the third block given to a message of the second, the third as before",
         many,
         renumbered,
         {"changed 2001 #3001", "new 3001 #3001", "removed 2001 #2001"}},
        {"appended behind the whole blocks", many, grown, {eventText("new", count + 1, count + 1)}},
    };
}

TEST(FollowDirectory, EventsOfALookAfterEachChange) {
    std::vector<Case> all = cases();
    for (Case& c : blockCases()) all.push_back(std::move(c));
    for (const int workers : lookWorkers) {
        for (const Case& c : all) {
            SCOPED_TRACE(std::string{c.name} + ", workers " + std::to_string(workers));
            ScratchDirectory scratch;
            samples::writeDirectory("dirmes.sys", c.before);
            KnownMessages known;
            EXPECT_EQ(lookAt(known, {}, workers), every("new", c.before))
                << "the first look meets every message";
            samples::writeDirectory("dirmes.sys", c.after, c.trailingBytes);
            EXPECT_EQ(lookAt(known, {}, workers), c.events);
            EXPECT_EQ(lookAt(known, {}, workers), std::vector<std::string>{})
                << "a look with no change";
        }
    }
}

// A first look that tells nothing has its workers learn shares of the file at once; what it
// knows is what one thread alone learns, to the last hash: a directory of forty blocks, one of
// them with its numbers out of order and a number twice.
TEST(FollowDirectory, AFirstLookInSharesKnowsWhatOneThreadKnows) {
    ScratchDirectory scratch;
    std::vector<MessageRecord> messages =
        numberedFrom(1, 40 * static_cast<int>(blockRecords) + 100);
    std::swap(messages[5 * blockRecords + 3], messages[5 * blockRecords + 9]);
    messages[7 * blockRecords].number = messages[7 * blockRecords + 1].number;
    samples::writeDirectory("dirmes.sys", messages);
    KnownMessages alone;
    KnownMessages shared;
    lookAt(alone);
    EXPECT_EQ(lookAt(shared, {}, 4, false), std::vector<std::string>{});
    ASSERT_EQ(shared.byNumber.size(), alone.byNumber.size());
    for (std::size_t i = 0; i < alone.byNumber.size(); ++i) {
        const KnownMessage& a = alone.byNumber[i];
        const KnownMessage& b = shared.byNumber[i];
        ASSERT_EQ(std::tie(a.number, a.position, a.fields),
                  std::tie(b.number, b.position, b.fields))
            << "message " << i;
    }
    EXPECT_EQ(shared.blockHashes, alone.blockHashes);
    std::vector<MessageRecord> after = messages;
    after[20 * blockRecords + 5].status = 'K';
    after.erase(after.begin() + 33 * static_cast<std::ptrdiff_t>(blockRecords));
    samples::writeDirectory("dirmes.sys", after);
    const std::vector<std::string> events = lookAt(alone);
    EXPECT_EQ(lookAt(shared, {}, 4), events);
    const std::int64_t changed = 20 * blockRecords + 6;
    const std::int64_t removed = 33 * blockRecords + 1;
    EXPECT_EQ(events, (std::vector<std::string>{
                          eventText("changed", changed, static_cast<std::int32_t>(changed)),
                          eventText("removed", removed, static_cast<std::int32_t>(removed))}));
}

// A missing file is an empty directory, as everywhere: its messages are removed, and are new
// when the file is there again.
TEST(FollowDirectory, AMissingFileHoldsNoMessages) {
    ScratchDirectory scratch;
    KnownMessages known;
    EXPECT_EQ(lookAt(known), std::vector<std::string>{});
    const std::vector<MessageRecord> two = numberedFrom(50, 2);
    samples::writeDirectory("dirmes.sys", two);
    EXPECT_EQ(lookAt(known), every("new", two));
    std::filesystem::remove("dirmes.sys");
    EXPECT_EQ(lookAt(known), every("removed", two));
}

// With a filter, a message that starts to pass it is new and one that stops is removed, as the
// filtered list before and after would show.
TEST(FollowDirectory, AFilterDecidesWhatIsKnown) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> five = numberedFrom(1001, 5);
    samples::writeDirectory("dirmes.sys", five);
    const RecordTest notKilled = [](RecordBytes bytes) {
        return decodeRecord(bytes).status != 'K';
    };
    KnownMessages known;
    EXPECT_EQ(lookAt(known, notKilled), every("new", five));
    std::vector<MessageRecord> after = five;
    after[1].status = 'K';
    samples::writeDirectory("dirmes.sys", after);
    EXPECT_EQ(lookAt(known, notKilled), std::vector<std::string>{"removed 2 #1002"});
    samples::writeDirectory("dirmes.sys", five);
    EXPECT_EQ(lookAt(known, notKilled), std::vector<std::string>{"new 2 #1002"});
}

// The same over several blocks, which the workers of a first look test the records of: every
// seventh message killed, then one more killed and one of them back in other blocks.
TEST(FollowDirectory, AFilterDecidesWhatIsKnownInEveryBlock) {
    const RecordTest notKilled = [](RecordBytes bytes) {
        return decodeRecord(bytes).status != 'K';
    };
    std::vector<MessageRecord> messages = numberedFrom(1, 3 * static_cast<int>(blockRecords) + 200);
    std::vector<std::string> passing;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i % 7 == 0) {
            messages[i].status = 'K';
        } else {
            passing.push_back(
                eventText("new", static_cast<std::int64_t>(i + 1), messages[i].number));
        }
    }
    std::vector<MessageRecord> after = messages;
    after[2000].status = 'K';
    after[700].status = '$';
    for (const int workers : lookWorkers) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        ScratchDirectory scratch;
        samples::writeDirectory("dirmes.sys", messages);
        KnownMessages known;
        EXPECT_EQ(lookAt(known, notKilled, workers), passing);
        samples::writeDirectory("dirmes.sys", after);
        EXPECT_EQ(lookAt(known, notKilled, workers),
                  (std::vector<std::string>{"new 701 #701", "removed 2001 #2001"}));
        samples::writeDirectory("dirmes.sys", messages);
        EXPECT_EQ(lookAt(known, notKilled, workers),
                  (std::vector<std::string>{"new 2001 #2001", "removed 701 #701"}));
    }
}

// The fingerprint from a record's bytes against the fields as a list shows them: on random
// records, filled to the end of every field behind the NUL, each change a list would show changes
// it, and no change behind a text's NUL or in the trailer does.
struct Alteration {
    const char* name;
    bool shows;  // whether --list shows the change
    void (*alter)(RecordBuffer& bytes, std::mt19937& random);
};

// A text field of the record: its place, and where its text ends.
FieldPlace anyText(std::mt19937& random) {
    constexpr std::array places{recordPlace::fromBbs,   recordPlace::atBbs, recordPlace::sender,
                                recordPlace::recipient, recordPlace::bid,   recordPlace::title};
    return places[random() % places.size()];
}

std::size_t textLength(const RecordBuffer& bytes, FieldPlace place) {
    return ::strnlen(bytes.data() + place.offset, place.width);
}

// A code that is never NUL, and never the one it replaces.
char otherCode(char code, std::mt19937& random) {
    const auto step = static_cast<unsigned char>(1 + random() % 254);
    const auto next = static_cast<unsigned char>(static_cast<unsigned char>(code) + step);
    return static_cast<char>(next == 0 ? 1 : next);
}

const Alteration alterations[] = {
    {"type, status, number, size or date", true,
     [](RecordBuffer& bytes, std::mt19937& random) {
         const std::size_t at = random() % (recordPlace::fromBbs.offset);
         bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
     }},
    {"a code of a text", true,
     [](RecordBuffer& bytes, std::mt19937& random) {
         const FieldPlace place = anyText(random);
         const std::size_t length = textLength(bytes, place);
         if (length == 0) {
             bytes[place.offset] = 'X';
             return;
         }
         const std::size_t at = place.offset + random() % length;
         bytes[at] = otherCode(bytes[at], random);
     }},
    {"a text cut short", true,
     [](RecordBuffer& bytes, std::mt19937& random) {
         const FieldPlace place = anyText(random);
         const std::size_t length = textLength(bytes, place);
         bytes[place.offset + (length == 0 ? 0 : random() % length)] = '\0';
         if (length == 0) bytes[place.offset] = 'Y';
     }},
    {"a text made longer over its NUL", true,
     [](RecordBuffer& bytes, std::mt19937& random) {
         const FieldPlace place = anyText(random);
         const std::size_t length = textLength(bytes, place);
         if (length == place.width) {
             bytes[place.offset] = '\0';
         } else {
             bytes[place.offset + length] = 'Z';
         }
     }},
    {"a byte behind a text's NUL", false,
     [](RecordBuffer& bytes, std::mt19937& random) {
         const FieldPlace place = anyText(random);
         const std::size_t length = textLength(bytes, place);
         if (length + 1 >= place.width) return;
         const std::size_t at = place.offset + length + 1 + random() % (place.width - length - 1);
         bytes[at] = static_cast<char>(random());
     }},
    {"the trailer", false,
     [](RecordBuffer& bytes, std::mt19937& random) {
         const std::size_t at = recordPlace::trailer1.offset +
                                random() % (recordLength - recordPlace::trailer1.offset);
         bytes[at] = static_cast<char>(random());
     }},
};

// A record of random bytes, each text cut by a NUL at a random place or not at all.
RecordBuffer randomRecord(std::mt19937& random) {
    RecordBuffer bytes{};
    for (char& byte : bytes) byte = static_cast<char>(random());
    for (const FieldPlace place : {recordPlace::fromBbs, recordPlace::atBbs, recordPlace::sender,
                                   recordPlace::recipient, recordPlace::bid, recordPlace::title}) {
        for (std::size_t i = 0; i < place.width; ++i) {
            if (bytes[place.offset + i] == '\0') bytes[place.offset + i] = '.';
        }
        const std::size_t cut = random() % (place.width + 1);
        if (cut < place.width) bytes[place.offset + cut] = '\0';
    }
    return bytes;
}

TEST(FollowDirectory, TheFingerprintChangesWithWhatAListShows) {
    std::mt19937 random(29);
    for (const Alteration& alteration : alterations) {
        SCOPED_TRACE(alteration.name);
        int differ = 0;
        constexpr int tries = 4000;
        for (int i = 0; i < tries; ++i) {
            const RecordBuffer before = randomRecord(random);
            RecordBuffer after = before;
            alteration.alter(after, random);
            const bool sameLine = fieldsFingerprint(before) == fieldsFingerprint(after);
            differ += sameLine ? 0 : 1;
        }
        EXPECT_EQ(differ, alteration.shows ? tries : 0);
    }
}

// What is kept stays within 16 bytes a message and a page, after the first look, after growth and
// after a pack that halves the directory.
TEST(FollowDirectory, SixteenBytesAMessage) {
    ScratchDirectory scratch;
    const auto bytesKept = [](const KnownMessages& known) {
        return known.byNumber.capacity() * sizeof(KnownMessage);
    };
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<MessageRecord> messages = numberedFrom(1, 5000);
    samples::writeDirectory("dirmes.sys", messages);
    KnownMessages known;
    lookAt(known);
    EXPECT_LE(bytesKept(known), 16u * messages.size() + page);
    for (int round = 0; round < 20; ++round) {
        const MessageRecord more = numbered(10000 + round);
        samples::appendRecords("dirmes.sys", {more});
        messages.push_back(more);
        EXPECT_EQ(lookAt(known).size(), 1u);
    }
    EXPECT_LE(bytesKept(known), 16u * messages.size() + page);
    messages.resize(messages.size() / 2);
    samples::writeDirectory("dirmes.sys", messages);
    lookAt(known);
    EXPECT_LE(bytesKept(known), 16u * messages.size() + page);
}

}  // namespace
}  // namespace vesk
