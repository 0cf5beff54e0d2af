// Arbitrary records through the writers of --list and --list --json, one after the other as a
// list writes them. Every JSON line must parse, under the fields' names in their order, to the
// record's numbers, its date on its own, and texts that turn back into the record's codes through
// the code page's glyphs; it must also be the same bytes as nlohmann's dump of the same fields.
// Every row must be the caret forms of the same texts between tabs.
//
// Input: records of 194 bytes one after the other, the last padded with NUL.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "directory/date_conversion.hpp"
#include "directory/field_text.hpp"
#include "directory/message_directory.hpp"
#include "model/cp437.hpp"
#include "output/message_fields.hpp"
#include "output/message_line.hpp"

namespace {

using namespace vesk;

// Each control code stands for itself in a parsed string, every other code for its glyph.
const std::map<std::string, char>& codesByCharacter() {
    static const std::map<std::string, char> codes = [] {
        std::map<std::string, char> characters;
        for (int code = 0; code < 256; ++code) {
            const auto value = static_cast<std::uint8_t>(code);
            const std::string character =
                value < firstGlyphCode ? std::string(1, static_cast<char>(code)) : cp437Utf8(value);
            characters[character] = static_cast<char>(code);
        }
        return characters;
    }();
    return codes;
}

std::string decoded(std::string_view text) {
    std::string codes;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        const auto found = codesByCharacter().find(std::string{text.substr(i, length)});
        if (found == codesByCharacter().end()) __builtin_trap();
        codes += found->second;
        i += length;
    }
    return codes;
}

std::string fieldText(std::string_view field) {
    return std::string{extractField(0, field).text};
}

// The record's texts in the order of the line: type, status, date, then the six fields. The type
// and status are fields of one code, which a NUL leaves empty.
std::vector<std::string> textsOf(const MessageRecord& record) {
    return {fieldText({&record.type, 1}),
            fieldText({&record.status, 1}),
            isoDateTime(record.date),
            fieldText(fieldView(record.sender)),
            fieldText(fieldView(record.fromBbs)),
            fieldText(fieldView(record.atBbs)),
            fieldText(fieldView(record.recipient)),
            fieldText(fieldView(record.bid)),
            fieldText(fieldView(record.title))};
}

constexpr const char* textKeys[] = {"type",   "status", "date", "from", "from_bbs",
                                    "at_bbs", "to",     "bid",  "title"};
constexpr const char* keysInOrder[] = {"position", "type",     "status", "number", "size", "date",
                                       "from",     "from_bbs", "at_bbs", "to",     "bid",  "title"};

void checkJsonLine(std::string_view line, std::int64_t position, const MessageRecord& record) {
    if (line != messageJson(messageFields(position, record))) __builtin_trap();
    const auto parsed = nlohmann::ordered_json::parse(line);
    std::size_t key = 0;
    for (const auto& item : parsed.items()) {
        if (key >= std::size(keysInOrder) || item.key() != keysInOrder[key++]) __builtin_trap();
    }
    if (key != std::size(keysInOrder)) __builtin_trap();
    if (parsed.at("position") != position || parsed.at("number") != record.number ||
        parsed.at("size") != record.size) {
        __builtin_trap();
    }
    const std::vector<std::string> texts = textsOf(record);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (decoded(parsed.at(textKeys[i]).get<std::string>()) != texts[i]) __builtin_trap();
    }
}

void checkRow(std::string_view row, std::int64_t position, const MessageRecord& record) {
    const std::vector<std::string> texts = textsOf(record);
    const std::string expected = std::to_string(position) + "\t" + cp437Caret(texts[0]) + "\t" +
                                 cp437Caret(texts[1]) + "\t" + std::to_string(record.number) +
                                 "\t" + std::to_string(record.size) + "\t" + texts[2] + "\t" +
                                 cp437Caret(texts[3]) + "\t" + cp437Caret(texts[4]) + "\t" +
                                 cp437Caret(texts[5]) + "\t" + cp437Caret(texts[6]) + "\t" +
                                 cp437Caret(texts[7]) + "\t" + cp437Caret(texts[8]);
    if (row != expected) __builtin_trap();
    for (const char c : row) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') __builtin_trap();
    }
}

// The buffer holds one line a record, in the records' order, each with its line feed.
template <typename Check>
void checkLines(std::string_view lines, const std::vector<MessageRecord>& records,
                std::int64_t firstPosition, Check check) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::size_t end = lines.find('\n');
        if (end == std::string_view::npos) __builtin_trap();
        check(lines.substr(0, end), firstPosition + static_cast<std::int64_t>(i), records[i]);
        lines.remove_prefix(end + 1);
    }
    if (!lines.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<RecordBuffer> buffers;
    std::vector<MessageRecord> records;
    for (std::size_t at = 0; at < size; at += recordLength) {
        RecordBuffer buffer{};
        std::memcpy(buffer.data(), data + at, std::min<std::size_t>(recordLength, size - at));
        buffers.push_back(buffer);
        records.push_back(decodeRecord(buffer));
    }
    ListLines json{lineBuffer(256), {}};
    ListLines rows{lineBuffer(256), {}};
    std::int64_t position = 1;
    for (const RecordBuffer& buffer : buffers) {
        appendJsonLine(json, position, buffer);
        appendRowLine(rows, position, buffer);
        position += 1;
    }
    checkLines(bufferedLines(json.buffer), records, 1, checkJsonLine);
    checkLines(bufferedLines(rows.buffer), records, 1, checkRow);
    return 0;
}
