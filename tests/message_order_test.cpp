// The orders of a list: each key either way against the positions expected of a fixture made to
// tell them apart, with a filter, on a directory of many blocks, and the marks of a pass.
#include "analysis/message_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ordered_messages.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

using testing::ScratchDirectory;

std::vector<int> positionsOf(const std::vector<ListPlace>& places) {
    return {places.begin(), places.end()};
}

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
        EXPECT_EQ(positionsOf(orderedMessages(directory, {}, {key, false})), expected.positions);
        EXPECT_EQ(positionsOf(orderedMessages(directory, {}, {key, true})), expected.reversed);
    }
}

TEST(MessageOrder, TakesOnlyTheMessagesThatPassTheFilter) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, testing::orderedRecords());
    MessageFilter filter;
    ASSERT_EQ(addFilter(filter, FilterField::to, "ALL"), "");
    MessageDirectory directory = openDirectory();
    EXPECT_EQ(positionsOf(orderedMessages(directory, filter, {OrderKey::date, true})),
              (std::vector<int>{1, 3, 4, 6}));
    EXPECT_EQ(positionsOf(orderedMessages(directory, filter, {OrderKey::position, false})),
              (std::vector<int>{1, 3, 4, 6}));
}

// Thousands of messages over several blocks, each order against a plain stable sort of the
// decoded records by the same key.
TEST(MessageOrder, AgreesWithAStableSortOverManyBlocks) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> records =
        samples::realisticMessages(3 * static_cast<int>(blockRecords) + 7, 5, 40);
    samples::writeDirectory(directoryFileName, records);
    for (const OrderName& name : orderNames) {
        SCOPED_TRACE(name.name);
        std::vector<int> expected(records.size());
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i) + 1;
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const RecordBuffer x = samples::encodeRecord(records[static_cast<std::size_t>(a - 1)]);
            const RecordBuffer y = samples::encodeRecord(records[static_cast<std::size_t>(b - 1)]);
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
        const int n = (m * 7919) % 3001;  // every text about twice, in no order
        record.sender = samples::field<7>("K" + std::to_string(n));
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
                return reversed ? comesBefore(key, y, x) : comesBefore(key, x, y);
            });
            MessageDirectory directory = openDirectory();
            EXPECT_EQ(positionsOf(orderedMessages(directory, {}, {key, reversed})), expected);
        }
    }
}

TEST(MessageOrder, NamesStepRoundAndMarksFollowThePlaces) {
    std::vector<OrderKey> stepped{OrderKey::position};
    for (std::size_t i = 0; i < orderNames.size(); ++i)
        stepped.push_back(nextOrderKey(stepped.back()));
    EXPECT_EQ(stepped, (std::vector<OrderKey>{OrderKey::position, OrderKey::number, OrderKey::date,
                                              OrderKey::from, OrderKey::to, OrderKey::at,
                                              OrderKey::size, OrderKey::position}));
    EXPECT_FALSE(orderKeyNamed("Date"));
    EXPECT_FALSE(orderKeyNamed(""));

    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, testing::orderedRecords());
    MessageDirectory directory = openDirectory();
    const std::vector<bool> marks = markedPlaces(
        directory, [](RecordBytes bytes) { return int32At(bytes, recordPlace::number) == 10; });
    EXPECT_EQ(marks, (std::vector<bool>{false, false, true, false, true, false, false, false}));
}

}  // namespace
}  // namespace vesk
