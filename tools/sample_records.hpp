// Directory records for the demo, the tests and the benchmarks: the encoding of a MessageRecord
// into its 194 bytes (the inverse of decodeRecord), builders for hand-made records, and a generator
// of realistic directories.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "directory/message_directory.hpp"

namespace vesk::samples {

RecordBuffer encodeRecord(const MessageRecord& record);

// Copies text into a field: at most the field's width, the rest NUL.
template <std::size_t width>
Field<width> field(std::string_view text) {
    Field<width> result{};
    for (std::size_t i = 0; i < text.size() && i < width; ++i) result[i] = text[i];
    return result;
}

// A message with the given letters and texts, the other fields plausible.
MessageRecord message(char type, char status, std::string_view recipient = "ALL",
                      std::string_view atBbs = "WW", std::int32_t size = 1000);

// A header record as the server writes it.
RecordBuffer headerRecord();

// `count` realistic messages, the same for the same seed. With local groups, a quarter of the
// bulletins go to one of that many groups as well as to the usual topics, as on a server whose
// area has hundreds of them.
std::vector<MessageRecord> realisticMessages(int count, std::uint32_t seed = 1,
                                             int localGroups = 0);

// Writes a directory file: the header record, the messages, then `trailingBytes` bytes of a
// partial record (fewer than 194).
void writeDirectory(const std::filesystem::path& path, const std::vector<MessageRecord>& messages,
                    int trailingBytes = 0);
// Appends records to an existing file.
void appendRecords(const std::filesystem::path& path, const std::vector<MessageRecord>& messages);

}  // namespace vesk::samples
