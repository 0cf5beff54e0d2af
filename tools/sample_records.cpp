/*
 * Turns directory records into their fixed byte layout, writes them to files and generates whole
 * directories of plausible mail. Generation starts in realisticMessages, which seeds one Random
 * and passes it by reference through the helpers that choose each field; every draw advances that
 * shared state, so the order of the calls is part of the result. The finished records pass through
 * encodeRecord, which places each field at its offset, and on to a binary stream. Stream errors
 * are not checked at each write: finish closes the file and then throws if anything failed along
 * the way.
 */
#include "sample_records.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace vesk::samples {

namespace {

// The record layout, written down a second time on purpose: the tests check it against the decoder.
constexpr std::size_t typeOffset = 0;
constexpr std::size_t statusOffset = 1;
// The fields are packed without padding, so this four-byte number starts at offset 2 and is not
// aligned. That is why values are stored byte by byte at explicit offsets instead of by copying a
// struct.
constexpr std::size_t numberOffset = 2;
constexpr std::size_t sizeOffset = 6;
constexpr std::size_t dateOffset = 10;
constexpr std::size_t fromBbsOffset = 14;
// Each text offset is the previous one plus that field's width: 21 + 41 = 62 for the sender, 62 +
// 7 = 69 for the recipient. Changing a width means moving every offset after it.
constexpr std::size_t atBbsOffset = 21;
constexpr std::size_t senderOffset = 62;
constexpr std::size_t recipientOffset = 69;
constexpr std::size_t bidOffset = 76;
constexpr std::size_t titleOffset = 89;
// From here on the offsets have gaps. Each trailer takes two bytes, so bytes 172 to 173, 176 to
// 183 and 186 to the end belong to no field, and encodeRecord leaves them zero.
constexpr std::size_t trailer1Offset = 170;
constexpr std::size_t trailer2Offset = 174;
constexpr std::size_t trailer3Offset = 184;

// Stores the lowest byte first whatever the byte order of the machine: 1001 is 0x3E9 and becomes
// E9 03 00 00 at width 4. The width must not exceed 4, because a shift by 32 or more is undefined
// for a 32-bit value. The caller also has to keep offset + width inside the buffer.
void putBytes(RecordBuffer& buffer, std::size_t offset, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        buffer[offset + i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
    }
}

void putInt32(RecordBuffer& buffer, std::size_t offset, std::int32_t value) {
    putBytes(buffer, offset, static_cast<std::uint32_t>(value), 4);
}

// The cast to an unsigned type keeps the two's complement pattern of negative values, so -2 is
// stored as FE FF.
void putInt16(RecordBuffer& buffer, std::size_t offset, std::int16_t value) {
    putBytes(buffer, offset, static_cast<std::uint16_t>(value), 2);
}

// Copies the full width, including the NULs that pad a short text. A text that fills its field is
// stored with no terminator, so readers have to stop at the width as well as at a NUL.
template <std::size_t width>
void putField(RecordBuffer& buffer, std::size_t offset, const Field<width>& text) {
    std::copy(text.begin(), text.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A small generator of our own (splitmix64), so that a seed gives the same directory with every
// standard library.
struct Random {
    // Has to be passed by reference: a copy would repeat the same sequence of draws in both
    // places.
    std::uint64_t state;
};

std::uint32_t next(Random& random) {
    // The state moves by a fixed odd step and wraps modulo 2^64, so any seed works, zero included.
    // The mixing below works on a copy and does not feed back into the state; the upper 32 bits of
    // the mixed value are returned.
    random.state += 0x9E3779B97F4A7C15u;
    std::uint64_t z = random.state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

// 0 to bound - 1; the slight bias of the modulo does not matter for sample data.
std::uint32_t below(Random& random, std::uint32_t bound) {
    // The bound must not be zero, since this is an integer remainder. Callers that compute a bound
    // keep it at 1 or more.
    return next(random) % bound;
}

// Both ends are included: between 2 and 6 the span is 5 and the results are 2 to 6. The arithmetic
// is done in 64 bits so that high - low cannot overflow. Needs low <= high, and a range narrower
// than all of int32, whose span of 2^32 would be cut to zero.
std::int32_t between(Random& random, std::int32_t low, std::int32_t high) {
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(high) - low + 1);
    return static_cast<std::int32_t>(low + static_cast<std::int64_t>(below(random, span)));
}

// Draws 0 to 99, so 0 percent never succeeds and 100 always does. One draw is used up either way.
bool chance(Random& random, std::uint32_t percent) {
    return below(random, 100) < percent;
}

// Weights are relative to the sum of their table, not fixed percentages. The tables here add up to
// 100, so each weight can be read as a percentage; changing one entry alone shifts the share of
// all the others.
template <typename Choice>
struct Weighted {
    Choice choice;
    std::uint32_t weight;
};

// Walks the table, taking each weight off the roll until the roll falls inside an entry. With
// messageTypes, a roll of 60 is not below 56, becomes 4, and 4 is below 38, so 'P' is chosen. The
// weights must not all be zero, or the bound passed to below would be zero.
template <typename Choice, std::size_t count>
Choice pick(Random& random, const std::array<Weighted<Choice>, count>& table) {
    std::uint32_t total = 0;
    for (const auto& entry : table) total += entry.weight;
    std::uint32_t roll = below(random, total);
    for (const auto& entry : table) {
        if (roll < entry.weight) return entry.choice;
        roll -= entry.weight;
    }
    // The roll is below the total, so the loop has already returned by now; this line only gives
    // the function a value on every path.
    return table.back().choice;
}

// Gives every entry the same chance, so an entry listed twice would come up twice as often.
template <typename Text, std::size_t count>
Text pickAny(Random& random, const std::array<Text, count>& texts) {
    return texts[below(random, static_cast<std::uint32_t>(count))];
}

using Letters = std::array<Weighted<char>, 9>;

constexpr std::array<Weighted<char>, 4> messageTypes{{{'B', 56}, {'P', 38}, {'T', 4}, {'A', 2}}};

constexpr Letters bulletinStatuses{{{'$', 30},
                                    {'F', 18},
                                    {'Y', 10},
                                    {'N', 8},
                                    {'X', 10},
                                    {'A', 9},
                                    {'K', 11},
                                    {'H', 2},
                                    {'D', 2}}};
constexpr Letters personalStatuses{
    {{'N', 24}, {'Y', 30}, {'F', 15}, {'K', 19}, {'A', 5}, {'$', 2}, {'H', 3}, {'X', 1}, {'D', 1}}};
// Shared by types 'T' and 'A'. The zero weight keeps 'D' in the table, which Letters fixes at nine
// entries, but no roll can select it.
constexpr Letters otherStatuses{
    {{'N', 30}, {'F', 30}, {'K', 25}, {'Y', 10}, {'$', 2}, {'A', 1}, {'X', 1}, {'H', 1}, {'D', 0}}};

// Invented call signs of the kind used in examples; none of them is anybody's station.
constexpr std::array<std::string_view, 12> stations{"N0CALL", "N1XYZ", "W0TEST", "K0ABC",
                                                    "N2QQQ",  "W3XYZ", "KD0XYZ", "N0ABC",
                                                    "W9TEST", "K4ZZZ", "AB0XYZ", "N7NOP"};
constexpr std::array<std::string_view, 6> servers{"N0BBS", "N1BBS", "W0BBS",
                                                  "K0BBS", "N9BBS", "W2BBS"};
// A server's full address; the last one fills the 41 bytes of the field, leaving no NUL.
constexpr std::array<std::string_view, 7> hierarchicalAddresses{
    "N0BBS.#NCA.CA.USA.NOAM",
    "N1BBS.#WMA.MA.USA.NOAM",
    "W0BBS.#MSP.MN.USA.NOAM",
    "K0BBS.#STL.MO.USA.NOAM",
    "N9BBS.#NOWHERE.XXX.EURO",
    "W2BBS.#NYC.NY.USA.NOAM",
    "W0BBS.#SOMEWHERE.FARAWAYS.XX.NOWHERE.NOAM"};

constexpr std::array<Weighted<std::string_view>, 7> bulletinAddresses{
    {{"WW", 25}, {"EU", 15}, {"ALL", 10}, {"NOAM", 10}, {"USA", 10}, {"CA", 5}, {"", 25}}};

// Topics, some of six characters (the survey's width) and some of seven (the field's), and now
// and then none at all.
constexpr std::array<Weighted<std::string_view>, 15> bulletinRecipients{{{"ALL", 30},
                                                                         {"SALE", 8},
                                                                         {"WX", 10},
                                                                         {"DX", 10},
                                                                         {"KEPS", 6},
                                                                         {"AMSAT", 5},
                                                                         {"HELP", 5},
                                                                         {"SYSOPS", 4},
                                                                         {"PACKET", 4},
                                                                         {"HAMNEWS", 4},
                                                                         {"WXALERT", 3},
                                                                         {"FORSALE", 3},
                                                                         {"SWAP", 3},
                                                                         {"TECH", 3},
                                                                         {"", 2}}};
constexpr std::array<std::string_view, 4> trafficRecipients{"NTSCA", "NTSMN", "95060", "NTSMO"};

constexpr std::array<std::string_view, 18> shortTitles{
    "Hello",
    "FS: 2m handheld, like new",
    "WANTED: 70cm yagi",
    "Keplerian elements",
    "DX news",
    "Weather summary",
    "Net tonight",
    "Re: antenna question",
    "Thanks for the QSO",
    "Packet node down for maintenance",
    "Swapfest this Saturday",
    "Help with TNC settings",
    "Contest results",
    "New user, please read",
    "Satellite pass times",
    "Storm warning for the coast",
    "Test",
    "73",
};
// Titles near and at the full 81 characters of the field.
constexpr std::array<std::string_view, 6> longTitles{
    "Beacon tests on 10 metres this weekend, reports welcome by packet.",
    "Wanted: manual and schematic for a surplus HF rig, will pay the copying",
    "Wanted: manual and schematic for a surplus HF transceiver, will pay for copies",
    "Reminder: the weekly two metre net meets Thursday at 20:00 on the club repeater",
    "Propagation forecast for the coming week with solar flux, K index and band notes",
    "Club meeting minutes: a new repeater site, antenna work party and field day plans",
};

std::string_view title(Random& random) {
    return chance(random, 6) ? pickAny(random, longTitles) : pickAny(random, shortTitles);
}

// For bulletins an empty pick is not an address but a signal to use a server's full address
// instead. Other types skip the bulletin table entirely.
std::string_view addressFor(Random& random, char type) {
    if (type == 'B') {
        const std::string_view flood = pick(random, bulletinAddresses);
        return flood.empty() ? pickAny(random, hierarchicalAddresses) : flood;
    }
    // Mail for a local user has no address.
    return chance(random, 10) ? std::string_view{} : pickAny(random, hierarchicalAddresses);
}

std::string_view recipientFor(Random& random, char type) {
    if (type == 'B') return pick(random, bulletinRecipients);
    if (type == 'T') return pickAny(random, trafficRecipients);
    return pickAny(random, stations);
}

char statusFor(Random& random, char type) {
    if (type == 'B') return pick(random, bulletinStatuses);
    if (type == 'P') return pick(random, personalStatuses);
    return pick(random, otherStatuses);
}

// Mostly a few kilobytes, now and then a large file or picture.
std::int32_t sizeOf(Random& random) {
    // The remaining 97 percent start from an even draw of 100 to 20000. In 70 percent of those the
    // smaller of that and a second draw up to 4000 is kept: a base of 15000 with a second draw of
    // 2500 gives 2500, while a base of 900 stays 900. No size is below 100.
    if (chance(random, 3)) return between(random, 20001, 250000);
    const std::int32_t base = between(random, 100, 20000);
    return chance(random, 70) ? std::min(base, between(random, 100, 4000)) : base;
}

// Bulletins carry the BID of their origin; personal mail a message identifier, longer by a letter.
std::string bidFor(Random& random, char type, std::int32_t number, std::string_view origin) {
    // The type is tested first, so only 'T' messages use up a draw here. For type 'P', number
    // 10001 and origin N0BBS the result is "M10001_N0BBS", 12 characters. The field holds 13, so a
    // seven-digit number would lose the end of the origin.
    if (type == 'T' && chance(random, 50)) return {};
    return std::string(type == 'P' ? "M" : "")
        .append(std::to_string(number))
        .append("_")
        .append(origin);
}

// The directory covers about five years from the start of 2019, whatever the count.
constexpr std::int32_t firstDate = 1546300800;
constexpr std::int64_t dateSpan = 5LL * 365 * 86400;

// A local group's name: a stem and a number, "NET0" to "SKED29" and on, at most six characters
// for the first 1,000 groups.
constexpr std::array<std::string_view, 10> groupStems{"NET",  "CLUB", "RPT",  "AREA", "QST",
                                                      "CONT", "TECH", "ARES", "INFO", "SKED"};

// The remainder chooses the stem and the quotient the number: group 299 gives stem 9 and number
// 29, "SKED29". Names stay distinct in the seven-character field up to group 9999; beyond that
// they are cut, and group 10001, "CLUB1000", would look like group 1001.
std::string groupName(std::uint32_t group) {
    return std::string{groupStems[group % groupStems.size()]} +
           std::to_string(group / groupStems.size());
}

// A quarter of the bulletins go to one of the local groups, the low-numbered ones more often.
std::string bulletinRecipient(Random& random, int localGroups) {
    // Without local groups the test stops before chance and uses no draw. With them each bulletin
    // takes at least one extra draw, so the same seed gives a different directory from the first
    // bulletin on.
    if (localGroups <= 0 || !chance(random, 25)) return std::string{recipientFor(random, 'B')};
    const auto groups = static_cast<std::uint32_t>(localGroups);
    // The inner draw sets an upper limit and the outer one picks below it, which favours low
    // numbers: with two groups, group 0 gets 1/2 + 1/4 = 3/4 of the picks. Adding 1 keeps the
    // outer bound from being zero.
    return groupName(below(random, below(random, groups) + 1));
}

// The type is drawn first because status, address, recipient and BID all depend on it. Each
// statement takes its draws in turn, so reordering them, or adding a draw in between, changes
// every later value for a given seed.
MessageRecord randomMessage(Random& random, std::int32_t number, std::int32_t date,
                            int localGroups) {
    MessageRecord record{};
    record.type = pick(random, messageTypes);
    record.status = statusFor(random, record.type);
    record.number = number;
    record.size = sizeOf(random);
    record.date = date;
    // Kept in a variable because the sending server and the BID must name the same station.
    const std::string_view origin = pickAny(random, servers);
    record.fromBbs = field<7>(origin);
    record.atBbs = field<41>(addressFor(random, record.type));
    record.sender = field<7>(pickAny(random, stations));
    record.recipient =
        field<7>(record.type == 'B' ? bulletinRecipient(random, localGroups)
                                    : std::string{recipientFor(random, record.type)});
    record.bid = field<13>(bidFor(random, record.type, number, origin));
    record.title = field<81>(title(random));
    record.trailer1 = static_cast<std::int16_t>(below(random, 40));
    record.trailer2 = static_cast<std::int16_t>(between(random, -32768, 32767));
    return record;
}

void writeRecords(std::ofstream& out, const std::vector<MessageRecord>& messages) {
    for (const MessageRecord& record : messages) {
        const RecordBuffer bytes = encodeRecord(record);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

// Closing flushes the buffered bytes, so a full disk may show up only then; that is why the check
// follows the close. The error state sticks, so a failed open or an earlier failed write is
// reported here too.
void finish(std::ofstream& out, const std::filesystem::path& path) {
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

RecordBuffer encodeRecord(const MessageRecord& record) {
    // Starts zeroed, so the bytes between and after the trailers have a defined value and equal
    // records encode to equal bytes.
    RecordBuffer buffer{};
    buffer[typeOffset] = record.type;
    buffer[statusOffset] = record.status;
    putInt32(buffer, numberOffset, record.number);
    putInt32(buffer, sizeOffset, record.size);
    putInt32(buffer, dateOffset, record.date);
    putField(buffer, fromBbsOffset, record.fromBbs);
    putField(buffer, atBbsOffset, record.atBbs);
    putField(buffer, senderOffset, record.sender);
    putField(buffer, recipientOffset, record.recipient);
    putField(buffer, bidOffset, record.bid);
    putField(buffer, titleOffset, record.title);
    putInt16(buffer, trailer1Offset, record.trailer1);
    putInt16(buffer, trailer2Offset, record.trailer2);
    putInt16(buffer, trailer3Offset, record.trailer3);
    return buffer;
}

MessageRecord message(char type, char status, std::string_view recipient, std::string_view atBbs,
                      std::int32_t size) {
    MessageRecord record{};
    record.type = type;
    record.status = status;
    // The BID below repeats this number, so change the two together.
    record.number = 1001;
    record.size = size;
    record.date = 1700000000;  // 14 November 2023, 22:13 UTC
    record.fromBbs = field<7>("N0BBS");
    record.atBbs = field<41>(atBbs);
    record.sender = field<7>("N0CALL");
    record.recipient = field<7>(recipient);
    record.bid = field<13>("1001_N0BBS");
    record.title = field<81>("Test message");
    return record;
}

// The server keeps its own bookkeeping in record 1. Its type and status are NUL, so that no view
// takes it for a bulletin.
RecordBuffer headerRecord() {
    MessageRecord header{};
    header.fromBbs = field<7>("N0BBS");
    header.title = field<81>("Message directory");
    return encodeRecord(header);
}

std::vector<MessageRecord> realisticMessages(int count, std::uint32_t seed, int localGroups) {
    assert(count >= 0);
    Random random{seed};
    std::vector<MessageRecord> messages;
    // Here and in the step, the count is clamped so that zero or a negative count, with assertions
    // disabled, gives an empty result and no division by zero.
    messages.reserve(static_cast<std::size_t>(std::max(count, 0)));
    // The average gap in seconds between messages: for 999 messages 157,680,000 / 999 gives
    // 157,837, a little under two days. The minimum of 1 keeps the bound of the draw in the loop
    // above zero for huge counts.
    const std::int64_t step = std::max<std::int64_t>(dateSpan / std::max(count, 1), 1);
    std::int32_t number = between(random, 10000, 19999);
    std::int64_t date = firstDate;
    for (int i = 0; i < count; ++i) {
        messages.push_back(
            randomMessage(random, number, static_cast<std::int32_t>(date), localGroups));
        // Killed and purged messages leave gaps in the numbers.
        number += chance(random, 15) ? between(random, 2, 6) : 1;
        // Draws 0 to 2 * step - 1, which averages about one step, so the messages spread over
        // roughly the whole span. Dates never go backwards, but two messages can share one.
        date += static_cast<std::int64_t>(below(random, static_cast<std::uint32_t>(2 * step)));
        date = std::min<std::int64_t>(date, std::numeric_limits<std::int32_t>::max());
    }
    return messages;
}

void writeDirectory(const std::filesystem::path& path, const std::vector<MessageRecord>& messages,
                    int trailingBytes) {
    // Checked before the file is opened, since opening truncates it: a bad argument leaves an
    // existing directory untouched.
    if (trailingBytes < 0 || trailingBytes >= recordLength) {
        throw std::invalid_argument("a partial record has 0 to 193 bytes");
    }
    // Binary mode matters, because newline translation on some platforms would insert bytes and
    // shift every record after them. The file's length is 194 * (1 + messages) + trailingBytes:
    // three messages and 10 trailing bytes make 786.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const RecordBuffer header = headerRecord();
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    writeRecords(out, messages);
    // The start of a record the server is still writing.
    const RecordBuffer partial = encodeRecord(message('B', '$'));
    // Writes only the first trailingBytes bytes of the encoded record, and nothing for zero.
    out.write(partial.data(), trailingBytes);
    finish(out, path);
}

// Writes no header and starts right after the file's last byte. The new records fall on multiples
// of 194 only if the file does not end in a partial record.
void appendRecords(const std::filesystem::path& path, const std::vector<MessageRecord>& messages) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    writeRecords(out, messages);
    finish(out, path);
}

}  // namespace vesk::samples
