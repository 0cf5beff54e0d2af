// The orders of a list: each key either way against the positions expected of a fixture made to
// tell them apart, with a filter, on a directory of many blocks, and the marks of a pass.
#include "analysis/message_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ordered_messages.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

using testing::ScratchDirectory;

// Turns the places into plain ints so they can be compared with the expected lists. The braces
// pick the vector's range constructor, as two iterators cannot be taken as a list of ints.
std::vector<int> positionsOf(const std::vector<ListPlace>& places) {
    return {places.begin(), places.end()};
}

// An unknown name fails the test through EXPECT_TRUE but does not end it: value_or falls back to
// the position order, so the empty optional is not read and the remaining keys are still checked.
OrderKey keyNamed(const std::string& name) {
    const std::optional<OrderKey> key = orderKeyNamed(name);
    EXPECT_TRUE(key) << name;
    return key.value_or(OrderKey::position);
}

TEST(MessageOrder, EachKeyEitherWayKeepsTiesInTheFilesOrder) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, testing::orderedRecords(), 50);
    for (const testing::ExpectedOrder& expected : testing::expectedOrders()) {
        SCOPED_TRACE(expected.key);
        MessageDirectory directory = openDirectory();
        const OrderKey key = keyNamed(expected.key);
        // The reversed order has its own expected list because it is not the plain one read
        // backwards. Messages that tie on the key stay in the file's order both ways; only the
        // groups of equal keys change places.
        EXPECT_EQ(positionsOf(orderedMessages(directory, {}, {key, false})), expected.positions);
        EXPECT_EQ(positionsOf(orderedMessages(directory, {}, {key, true})), expected.reversed);
    }
}

TEST(MessageOrder, TakesOnlyTheMessagesThatPassTheFilter) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, testing::orderedRecords());
    MessageFilter filter;
    // ASSERT stops the test when the filter is refused, since the positions below hold only with
    // the filter in force.
    ASSERT_EQ(addFilter(filter, FilterField::to, "ALL"), "");
    MessageDirectory directory = openDirectory();
    // Reversed date and plain position are expected to give the same four places, so these checks
    // say more about which messages are taken than about how they are sorted.
    EXPECT_EQ(positionsOf(orderedMessages(directory, filter, {OrderKey::date, true})),
              (std::vector<int>{1, 3, 4, 6}));
    EXPECT_EQ(positionsOf(orderedMessages(directory, filter, {OrderKey::position, false})),
              (std::vector<int>{1, 3, 4, 6}));
}

// Thousands of messages over several blocks, each order against a plain stable sort of the
// decoded records by the same key.
TEST(MessageOrder, AgreesWithAStableSortOverManyBlocks) {
    ScratchDirectory scratch;
    // Seven more than a multiple of blockRecords, so the number of messages is not a whole number
    // of blocks.
    const std::vector<MessageRecord> records =
        samples::realisticMessages(3 * static_cast<int>(blockRecords) + 7, 5, 40);
    samples::writeDirectory(directoryFileName, records);
    for (const OrderName& name : orderNames) {
        SCOPED_TRACE(name.name);
        std::vector<int> expected(records.size());
        // Places count from 1, hence the a - 1 and b - 1 in the comparison. Starting from the
        // file's order is what lets the stable sort leave ties in it.
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i) + 1;
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const RecordBuffer x = samples::encodeRecord(records[static_cast<std::size_t>(a - 1)]);
            const RecordBuffer y = samples::encodeRecord(records[static_cast<std::size_t>(b - 1)]);
            // comesBefore is the yardstick here, so this test shows that orderedMessages agrees
            // with it. Whether the comparison itself is right rests on the tests with positions
            // written out by hand.
            return comesBefore(name.key, x, y);
        });
        MessageDirectory directory = openDirectory();
        EXPECT_EQ(positionsOf(orderedMessages(directory, {}, {name.key, false})), expected);
    }
}

// Thousands of different senders and recipients, far more than the first table of texts holds,
// some of them the same: each order is still the byte order of the texts, ties in the file's order.
TEST(MessageOrder, ManyDifferentTextsKeepTheirByteOrder) {
    ScratchDirectory scratch;
    std::vector<MessageRecord> records;
    for (int m = 0; m < 5000; ++m) {
        MessageRecord record = samples::message('B', 'N');
        // 7919 and 3001 have no common factor, so the first 3001 messages get 3001 different
        // values and the other 1999 repeat them from the start: m = 1 gives 1917, and m = 3001
        // gives 0 as m = 0 did.
        const int n = (m * 7919) % 3001;  // every text about twice, in no order
        record.sender = samples::field<7>("K" + std::to_string(n));
        // The remainder and the quotient together give n back, so recipients are the same only
        // where n is. For n = 1917 the text is the code 0x91 (0x80 + 17) followed by "19".
        record.recipient = samples::field<7>(std::string(1, static_cast<char>(0x80 + n % 100)) +
                                             std::to_string(n / 100));
        records.push_back(record);
    }
    samples::writeDirectory(directoryFileName, records);
    for (const OrderKey key : {OrderKey::from, OrderKey::to}) {
        for (const bool reversed : {false, true}) {
            std::vector<int> expected(records.size());
            for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i) + 1;
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const RecordBuffer x =
                    samples::encodeRecord(records[static_cast<std::size_t>(a - 1)]);
                const RecordBuffer y =
                    samples::encodeRecord(records[static_cast<std::size_t>(b - 1)]);
                // Reversing swaps the arguments and does not negate the result. Equal texts then
                // compare false both ways, as stable_sort requires, and stay in the file's order;
                // a negated result would be true for them.
                return reversed ? comesBefore(key, y, x) : comesBefore(key, x, y);
            });
            MessageDirectory directory = openDirectory();
            EXPECT_EQ(positionsOf(orderedMessages(directory, {}, {key, reversed})), expected);
        }
    }
}

// Texts as the fields hold them, what follows the NUL included (the rest of each field 0xEE): an
// order by a text goes by the codes before the first NUL, or by the whole field where it has none,
// across every border of eight codes, and texts that differ only after their NUL tie.
struct RawTexts {
    // Strings and not char pointers, because the codes after an embedded NUL must be kept. A text
    // may be no longer than its field: 41 codes for at, 7 for from and to.
    std::string at, from, to;
};

std::vector<RawTexts> rawTextCases() {
    using namespace std::string_literals;
    // Five full groups of eight, so the texts built on it with one more code differ only in the
    // 41st, the last of the field.
    const std::string a40(40, 'A');
    // The first two rows tie on all three keys, as they differ only after a NUL. The third and
    // eleventh tie on at and to but not on from. A short text without a NUL, such as "BA", runs on
    // into the 0xEE filler up to the field's end.
    return {
        {"WW\0garbage"s, "N0A\0zz"s, "ALL\0q"s},
        {"WW\0other"s, "N0A\0yy"s, "ALL\0r"s},
        {a40 + "A", "ABCDEFG", "SYSOPXY"},
        {a40 + "B", "ABCDEFF", "SYSOPXX"},
        {a40 + "\0"s, "ABCDEF\0"s, "SYSOPX\0"s},
        {"AAAAAAAB", "A\x01\0"s, "\x01"},
        {"AAAAAAAAA", "A\0B"s, "\0ZZ"s},
        {"\x80\xff", "\xff", "a"},
        {"BA", "AB", "BA\0AB"s},
        {std::string(16, 'A') + "C", "AA\x01", "AB"},
        {a40 + "A", "0", "SYSOPXY"},
        {"AAAAAAA\x01\0"s, "\x80", "SYSOPX"},
        {"\0WW"s, "", "ALL"},
    };
}

// Encodes an ordinary record first and then overwrites three of its fields in the bytes, which
// gives full control over what follows a NUL. The title carries the message's place.
RecordBuffer rawTextRecord(const RawTexts& texts, int title) {
    MessageRecord record = samples::message('B', 'N');
    record.title = samples::field<81>("Message " + std::to_string(title));
    RecordBuffer bytes = samples::encodeRecord(record);
    for (const auto& [place, text] :
         {std::pair{recordPlace::atBbs, &texts.at}, std::pair{recordPlace::sender, &texts.from},
          std::pair{recordPlace::recipient, &texts.to}}) {
        // The filler must go in before the text, or it would wipe the text out. The copy below
        // does not check the length, so a text longer than the field would spill into the bytes
        // after it.
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(place.offset), place.width, '\xEE');
        std::copy(text->begin(), text->end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(place.offset));
    }
    return bytes;
}

TEST(MessageOrder, TextsGoByTheirCodesBeforeTheFirstNul) {
    ScratchDirectory scratch;
    std::vector<RecordBuffer> records;
    for (const RawTexts& texts : rawTextCases()) {
        records.push_back(rawTextRecord(texts, static_cast<int>(records.size()) + 1));
    }
    {
        // The inner scope closes the stream, so everything is written out before openDirectory
        // reads the file. The header goes first, which makes records[0] the message at place 1.
        std::ofstream out(directoryFileName, std::ios::binary);
        const RecordBuffer header = samples::headerRecord();
        out.write(header.data(), recordLength);
        for (const RecordBuffer& bytes : records) out.write(bytes.data(), recordLength);
    }
    for (const OrderKey key : {OrderKey::from, OrderKey::to, OrderKey::at}) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string{orderName(key).name} + (reversed ? " reversed" : ""));
            std::vector<int> expected(records.size());
            for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i) + 1;
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const RecordBuffer& x = records[static_cast<std::size_t>(a - 1)];
                const RecordBuffer& y = records[static_cast<std::size_t>(b - 1)];
                return reversed ? comesBefore(key, y, x) : comesBefore(key, x, y);
            });
            MessageDirectory directory = openDirectory();
            EXPECT_EQ(positionsOf(orderedMessages(directory, {}, {key, reversed})), expected);
        }
    }
}

// What a server does to the directory between two looks of a list.
struct DirectoryChange {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to. It changes the list in
    // place, so the caller passes a copy.
    void (*apply)(std::vector<MessageRecord>& records);
};

// The count must match the entries: with fewer, the remaining elements would hold a null apply,
// which the test would call. The changes use fixed indexes up to 120, so the list needs at least
// 121 messages.
constexpr std::array<DirectoryChange, 7> directoryChanges{{
    {"nothing", [](std::vector<MessageRecord>&) {}},
    // Copies of messages already there tie with them, and go after them either way.
    {"appended",
     [](std::vector<MessageRecord>& records) {
         // Message 18 is copied twice, so three equal messages must keep their order. A vector
         // allows push_back of its own element even when it has to grow.
         for (const std::size_t i : {0u, 17u, 17u, 120u}) records.push_back(records[i]);
         // One more copy of the last message, then given the extreme date and number and an empty
         // sender, so that it belongs at an end of those orders and not among its equals.
         records.push_back(records.back());
         records.back().date = std::numeric_limits<std::int32_t>::max();
         records.back().number = std::numeric_limits<std::int32_t>::min();
         records.back().sender = samples::field<7>("");
     }},
    {"read, which the filter on the status sees",
     [](std::vector<MessageRecord>& records) {
         for (std::size_t i = 3; i < records.size(); i += 11) {
             // Flips the status both ways, so messages can leave the filtered list as well as
             // enter it. No order goes by the status, so without a filter nothing moves.
             records[i].status = records[i].status == 'N' ? 'Y' : 'N';
         }
     }},
    {"a title changed",
     [](std::vector<MessageRecord>& records) {
         // The title is neither a key nor part of the filter used here, so the order must come out
         // as it was.
         records[40].title = samples::field<81>("Another title");
     }},
    {"every key of one message changed in place",
     [](std::vector<MessageRecord>& records) {
         MessageRecord& changed = records[25];
         changed.number += 100000;
         changed.date -= 86400 * 400;
         changed.size = 1;
         changed.sender = samples::field<7>("ZZZ");
         changed.recipient = samples::field<7>("AAA");
         changed.atBbs = samples::field<41>("\x01");
     }},
    {"packed",
     [](std::vector<MessageRecord>& records) {
         std::vector<MessageRecord> kept;
         for (std::size_t i = 0; i < records.size(); ++i) {
             // Drops indexes 3, 10, 17 and so on, 29 of the 200. Those behind move up, so an
             // earlier place now means another message: the one at place 5 is found at place 4.
             if (i % 7 != 3) kept.push_back(records[i]);
         }
         records = kept;
     }},
    {"cut short", [](std::vector<MessageRecord>& records) { records.resize(records.size() / 2); }},
}};

// After each change, the order of the earlier look brought up to date is the order made afresh,
// for every key either way, with and without a filter.
TEST(MessageOrder, AnOrderBroughtUpToDateIsTheOrderMadeAfresh) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> first = samples::realisticMessages(200, 9, 5);
    MessageFilter unread;
    ASSERT_EQ(addFilter(unread, FilterField::status, "N"), "");
    for (const DirectoryChange& change : directoryChanges) {
        std::vector<MessageRecord> changed = first;
        change.apply(changed);
        for (const OrderName& name : orderNames) {
            for (const bool reversed : {false, true}) {
                for (const MessageFilter& filter : {MessageFilter{}, unread}) {
                    SCOPED_TRACE(std::string{change.name} + ", " + std::string{name.name} +
                                 (reversed ? " reversed" : "") +
                                 (anyFilter(filter) ? ", unread" : ""));
                    const ListOrder order{name.key, reversed};
                    // Written again in each pass, because the pass before left the changed
                    // directory in the file.
                    samples::writeDirectory(directoryFileName, first);
                    MessageDirectory before = openDirectory();
                    // Must be taken before the file is rewritten below, as these are the places of
                    // the earlier look. After a cut they include places past the new end.
                    const std::vector<ListPlace> places = orderedMessages(before, filter, order);
                    samples::writeDirectory(directoryFileName, changed);
                    MessageDirectory after = openDirectory();
                    // Both sides read the same changed directory; only the left one is given the
                    // earlier places.
                    EXPECT_EQ(reorderedMessages(after, filter, order, places),
                              orderedMessages(after, filter, order));
                }
            }
        }
    }
}

TEST(MessageOrder, NamesStepRoundAndMarksFollowThePlaces) {
    std::vector<OrderKey> stepped{OrderKey::position};
    // One step for each name, so the list ends on the key it began with: seven steps give eight
    // entries, position first and last.
    for (std::size_t i = 0; i < orderNames.size(); ++i)
        stepped.push_back(nextOrderKey(stepped.back()));
    EXPECT_EQ(stepped, (std::vector<OrderKey>{OrderKey::position, OrderKey::number, OrderKey::date,
                                              OrderKey::from, OrderKey::to, OrderKey::at,
                                              OrderKey::size, OrderKey::position}));
    // Names must match to the letter: a capital or an empty name gives no key.
    EXPECT_FALSE(orderKeyNamed("Date"));
    EXPECT_FALSE(orderKeyNamed(""));

    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, testing::orderedRecords());
    MessageDirectory directory = openDirectory();
    const std::vector<bool> marks = markedPlaces(
        directory, [](RecordBytes bytes) { return int32At(bytes, recordPlace::number) == 10; });
    // One mark for each place, in the file's order whatever the list's order is. Two messages
    // share the number 10, and both are marked.
    EXPECT_EQ(marks, (std::vector<bool>{false, false, true, false, true, false, false, false}));
}

}  // namespace
}  // namespace vesk
