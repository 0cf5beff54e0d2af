// The server's message directory, "dirmes.sys": fixed records of 194 bytes. Record k occupies bytes
// (k - 1) * 194 to k * 194 - 1; record 1 is the header, records 2, 3, ... are messages. The program
// only reads the file, one positioned read per record, while the server may change it at any time.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "system/file_handle.hpp"

namespace vesk {

inline constexpr int recordLength = 194;
inline constexpr const char* directoryFileName = "dirmes.sys";

using RecordBuffer = std::array<char, recordLength>;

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

// An open directory. Closed when it goes out of scope, if not before. A directory whose file is
// missing has no handle and reads as an empty file.
struct MessageDirectory {
    FileHandle file;
    RecordBuffer buffer{};
    bool endOfFile = false;
};

// Opens "dirmes.sys" in the current directory for reading. A missing file is not created (the
// server makes it, under its own owner): it reads as an empty directory, and the next opening
// looks for it again. Failures end the program with the code of the errno table, 75 for what is
// not a regular file.
MessageDirectory openDirectory();
// Reads record k (k >= 1). Returns whether all 194 bytes came; a short read fills the rest of the
// buffer with NUL and sets the end-of-file state. A failing read ends the program.
bool readRecord(MessageDirectory& directory, std::int64_t k);
bool atEnd(const MessageDirectory& directory);
// The file's length in bytes at this moment.
std::int64_t directoryLength(const MessageDirectory& directory);
MessageRecord decodeRecord(const RecordBuffer& buffer);
SurveyRecord decodeSurveyRecord(const RecordBuffer& buffer);
void closeDirectory(MessageDirectory& directory);

}  // namespace vesk
