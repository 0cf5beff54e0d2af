// The server's message directory, "dirmes.sys": fixed records of 194 bytes. Record k occupies bytes
// (k - 1) * 194 to k * 194 - 1; record 1 is the header, records 2, 3, ... are messages. The program
// only reads the file while the server may change it at any time: the browser with one positioned
// read per record, so that each record shows the file as it is now, and the passes over the whole
// file a block of records at a time.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "system/file_handle.hpp"

namespace vesk {

inline constexpr int recordLength = 194;
inline constexpr const char* directoryFileName = "dirmes.sys";

using RecordBuffer = std::array<char, recordLength>;
// One record's bytes wherever they lie: in a RecordBuffer or inside a block.
using RecordBytes = std::span<const char, recordLength>;

// A pass reads this many records at once: 262,094 bytes, just under 256 KiB. Larger blocks were no
// faster when the size was measured (README, Performance), and a block is also how far behind the
// file a pass may run when the server cuts it.
inline constexpr std::int64_t blockRecords = 1351;

template <std::size_t width>
using Field = std::array<char, width>;

inline std::string_view fieldView(const auto& field) {
    return {field.data(), field.size()};
}

// A record in its full layout. Text fields are the whole fixed-width field, NUL bytes and
// leftovers included.
// A plain record: `MessageRecord record{}` is all zeros, while decodeRecord, which sets every
// field, skips the zero-fill on a pass over a million records.
struct MessageRecord {
    char type;
    char status;
    std::int32_t number;
    std::int32_t size;
    std::int32_t date;  // seconds since 1970-01-01 00:00 UTC
    Field<7> fromBbs;
    Field<41> atBbs;
    Field<7> sender;
    Field<7> recipient;
    Field<13> bid;
    Field<81> title;
    std::int16_t trailer1;
    std::int16_t trailer2;
    std::int16_t trailer3;
};

// The same record as the survey sees it: type, status and the first six bytes of the recipient.
struct SurveyRecord {
    char type = 0;
    char status = 0;
    Field<6> recipientHead{};
};

// The same record as F1 counts it: type, status, size and the first three bytes of "@ BBS", enough
// to tell a name of two letters that a NUL ends.
struct StatisticsRecord {
    char type = 0;
    char status = 0;
    std::int32_t size = 0;
    Field<3> atBbsHead{};
};

// Where each field of the full layout lies in the 194 bytes, for the rules that read a field or two
// of every record straight from its bytes.
struct FieldPlace {
    std::size_t offset;
    std::size_t width;
};

namespace recordPlace {
inline constexpr FieldPlace type{0, 1};
inline constexpr FieldPlace status{1, 1};
inline constexpr FieldPlace number{2, 4};
inline constexpr FieldPlace size{6, 4};
inline constexpr FieldPlace date{10, 4};
inline constexpr FieldPlace fromBbs{14, 7};
inline constexpr FieldPlace atBbs{21, 41};
inline constexpr FieldPlace sender{62, 7};
inline constexpr FieldPlace recipient{69, 7};
inline constexpr FieldPlace bid{76, 13};
inline constexpr FieldPlace title{89, 81};
inline constexpr FieldPlace trailer1{170, 4};
inline constexpr FieldPlace trailer2{174, 10};
inline constexpr FieldPlace trailer3{184, 10};
}  // namespace recordPlace

// Where those fields lie in the 194 bytes.
namespace statisticsPlace {
inline constexpr std::size_t type = recordPlace::type.offset;
inline constexpr std::size_t status = recordPlace::status.offset;
inline constexpr std::size_t size = recordPlace::size.offset;
inline constexpr std::size_t atBbsHead = recordPlace::atBbs.offset;
}  // namespace statisticsPlace

// An open directory. Closed when it goes out of scope, if not before. A directory whose file is
// missing has no handle and reads as an empty file.
struct MessageDirectory {
    FileHandle file;
    RecordBuffer buffer{};
    bool endOfFile = false;
};

// The records of a pass that moves forward through the file, as the last block read holds them.
struct RecordBlock {
    std::vector<char> bytes;
    std::int64_t firstRecord = 0;  // the record at the start of `bytes`
    std::int64_t wholeRecords = 0;
};

// Opens "dirmes.sys" in the current directory for reading. A missing file is not created (the
// server makes it, under its own owner): it reads as an empty directory, and the next opening
// looks for it again. Failures end the program with the code of the errno table, 75 for what is
// not a regular file.
MessageDirectory openDirectory();
// The same for an answer that must not pass for an empty directory when there is none (a script
// run in the wrong directory): a missing file is "File not found".
MessageDirectory openPresentDirectory();
// Reads record k (k >= 1). Returns whether all 194 bytes came; a short read fills the rest of the
// buffer with NUL and sets the end-of-file state. A failing read ends the program.
bool readRecord(MessageDirectory& directory, std::int64_t k);
bool atEnd(const MessageDirectory& directory);
// The file's length in bytes at this moment.
std::int64_t directoryLength(const MessageDirectory& directory);
// The whole records the file holds at this moment, the header included.
inline std::int64_t wholeRecords(const MessageDirectory& directory) {
    return directoryLength(directory) / recordLength;
}
// Reads the block that starts at record k (k >= 1). A failing read ends the program.
void readBlock(const MessageDirectory& directory, RecordBlock& block, std::int64_t k);
MessageRecord decodeRecord(RecordBytes bytes);
SurveyRecord decodeSurveyRecord(RecordBytes bytes);
// Two's-complement little-endian integers of `width` bytes from `offset`, assembled byte by byte.
inline std::uint32_t littleEndian(RecordBytes bytes, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    }
    return value;
}
// The 32-bit integer field at `place`: on a little-endian system one load, which the compiler
// does not make of the bytes assembled one by one (a count reads two such fields a message).
inline std::int32_t int32At(RecordBytes bytes, FieldPlace place) {
    if constexpr (std::endian::native == std::endian::little) {
        std::int32_t value = 0;
        std::memcpy(&value, bytes.data() + place.offset, sizeof value);
        return value;
    }
    return static_cast<std::int32_t>(littleEndian(bytes, place.offset, 4));
}
// Inline, because F1 decodes every record of the file and needs only these few bytes of each.
inline StatisticsRecord decodeStatisticsRecord(RecordBytes bytes) {
    StatisticsRecord record;
    record.type = bytes[statisticsPlace::type];
    record.status = bytes[statisticsPlace::status];
    record.size = static_cast<std::int32_t>(littleEndian(bytes, statisticsPlace::size, 4));
    std::memcpy(record.atBbsHead.data(), bytes.data() + statisticsPlace::atBbsHead,
                record.atBbsHead.size());
    return record;
}
void closeDirectory(MessageDirectory& directory);

// Whether the block holds all of record k (k >= 1), and the record where it holds it.
inline bool blockHolds(const RecordBlock& block, std::int64_t k) {
    return k >= block.firstRecord && k < block.firstRecord + block.wholeRecords;
}
inline RecordBytes heldRecord(const RecordBlock& block, std::int64_t k) {
    const auto start = static_cast<std::size_t>((k - block.firstRecord) * recordLength);
    return RecordBytes{block.bytes.data() + start, recordLength};
}

// Record k (k >= 1) as the block holds it; empty when the block does not hold all of it.
inline std::optional<RecordBytes> blockRecord(const RecordBlock& block, std::int64_t k) {
    if (!blockHolds(block, k)) return std::nullopt;
    return heldRecord(block, k);
}

// Whether record k (k >= 1) of a pass is in the block: when it is not, it is read with the records
// after it into the block from the file as it is now. False when the file holds less than the
// whole record (a short read ends a pass). Inline, because a pass takes a record from its block a
// thousand times for every read; and a pass over millions takes the record with `heldRecord`
// after it rather than as an optional, whose copies on every record cost as much as the rest of a
// pass that counts.
inline bool takeRecord(MessageDirectory& directory, RecordBlock& block, std::int64_t k) {
    if (blockHolds(block, k)) return true;
    readBlock(directory, block, k);
    return blockHolds(block, k);
}

inline std::optional<RecordBytes> passRecord(MessageDirectory& directory, RecordBlock& block,
                                             std::int64_t k) {
    if (!takeRecord(directory, block, k)) return std::nullopt;
    return heldRecord(block, k);
}

// The same for a pass that moves backward through the file: a record that the block does not
// hold is read with the records before it.
inline bool takeRecordBackward(MessageDirectory& directory, RecordBlock& block, std::int64_t k) {
    if (blockHolds(block, k)) return true;
    readBlock(directory, block, k > blockRecords ? k - blockRecords + 1 : 1);
    return blockHolds(block, k);
}

inline std::optional<RecordBytes> passRecordBackward(MessageDirectory& directory,
                                                     RecordBlock& block, std::int64_t k) {
    if (!takeRecordBackward(directory, block, k)) return std::nullopt;
    return heldRecord(block, k);
}

}  // namespace vesk
