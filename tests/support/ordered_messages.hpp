// Seven messages made to tell every order of a list from the others: numbers, dates, texts and
// sizes that tie in places, @ BBS texts that share their first eight codes, and codes from 128 up
// and small letters, which the byte order puts after the capitals. Message m's title is
// "Message m", so that a screen shows which message stands where.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "directory/message_directory.hpp"
#include "sample_records.hpp"

namespace vesk::testing {

struct OrderedMessage {
    std::int32_t number;
    std::int32_t date;
    const char* from;
    const char* to;
    const char* at;
    std::int32_t size;
};

inline constexpr std::array<OrderedMessage, 7> orderedFixture{{
    {30, 1800000500, "N0B", "ALL", "N0BBS.#AAA.EU", 100},
    {10, 1800000300, "N0A", "SYSOP", "WW", 300},
    {20, 1800000300, "N0C", "ALL", "N0BBS.#AAB.EU", 100},
    {10, 1800000100, "N0A", "ALL", "EU", 50},
    {40, 1800000400, "K1X", "BOB", "N0BBS.#AAA.EU", 300},
    {-5, 1700000000, "N0B", "ALL", "N0BBS.#AA", 7},
    {25, 1800000450, "\x82X", "zed", "a", 200},
}};

inline std::vector<MessageRecord> orderedRecords() {
    std::vector<MessageRecord> records;
    int position = 1;
    for (const OrderedMessage& m : orderedFixture) {
        MessageRecord record =
            samples::message(position % 2 == 0 ? 'P' : 'B', 'N', m.to, m.at, m.size);
        record.number = m.number;
        record.date = m.date;
        record.sender = samples::field<7>(m.from);
        record.title = samples::field<81>("Message " + std::to_string(position++));
        records.push_back(record);
    }
    return records;
}

struct ExpectedOrder {
    const char* key;  // as --sort names it
    std::vector<int> positions;
    std::vector<int> reversed;
};

// Each order and its reverse, by the positions of the messages; ties keep the file's order both
// ways.
inline const std::vector<ExpectedOrder>& expectedOrders() {
    static const std::vector<ExpectedOrder> orders{
        {"position", {1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1}},
        {"number", {6, 2, 4, 3, 7, 1, 5}, {5, 1, 7, 3, 2, 4, 6}},
        {"date", {6, 4, 2, 3, 5, 7, 1}, {1, 7, 5, 2, 3, 4, 6}},
        {"from", {5, 2, 4, 1, 6, 3, 7}, {7, 3, 1, 6, 2, 4, 5}},
        {"to", {1, 3, 4, 6, 5, 2, 7}, {7, 2, 5, 1, 3, 4, 6}},
        {"at", {4, 6, 1, 5, 3, 2, 7}, {7, 2, 3, 1, 5, 6, 4}},
        {"size", {6, 4, 1, 3, 7, 2, 5}, {2, 5, 7, 1, 3, 4, 6}},
    };
    return orders;
}

}  // namespace vesk::testing
