// Arbitrary 194-byte records through the decoders, the field text, the date conversion, the detail
// panel and the script modes' forms of a message, and arbitrary text printed into the screen model
// from an arbitrary place. Each
// result is checked against an independent account of it where one exists: the sample encoder,
// the standard library's calendar, the plain rule of a NUL-ended field.
//
// Input: the record's 194 bytes (a shorter input is padded with NUL), then three bytes that place
// the window and the cursor, then the text to print.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "directory/date_conversion.hpp"
#include "directory/field_text.hpp"
#include "directory/message_directory.hpp"
#include "model/cp437.hpp"
#include "model/text_screen.hpp"
#include "output/message_fields.hpp"
#include "sample_records.hpp"
#include "system/program_end.hpp"
#include "views/detail_panel.hpp"

namespace {

using namespace vesk;

// The trailing fields are numbers in their first two bytes only.
struct UndecodedBytes {
    std::ptrdiff_t offset;
    std::size_t count;
};
constexpr UndecodedBytes undecoded[]{{172, 2}, {176, 8}, {186, 8}};

// The text is the field up to its first NUL, at most 81 characters, and extraction stops right
// behind it.
void checkField(std::string_view field) {
    const FieldText extracted = extractField(0, field);
    const std::string_view expected = field.substr(0, std::min<std::size_t>(field.find('\0'), 81));
    if (extracted.text != expected) __builtin_trap();
    if (extracted.position != static_cast<int>(expected.size()) + 1) __builtin_trap();
}

// The civil calendar of the standard library, proleptic Gregorian in UTC, agrees with the
// every-fourth-year rule over the whole range of a 32-bit count (1901 to 2038).
void checkDate(std::int32_t seconds) {
    using namespace std::chrono;
    const sys_seconds moment{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(moment);
    const year_month_day civil{day};
    const hh_mm_ss<std::chrono::seconds> time{moment - day};
    const CalendarDate date = secondsToDate(seconds);
    if (date.dayOffset + 1 != static_cast<int>(static_cast<unsigned>(civil.day())))
        __builtin_trap();
    if (date.monthName != monthNames[static_cast<unsigned>(civil.month()) - 1]) __builtin_trap();
    if (date.year != static_cast<int>(civil.year()) - 1900) __builtin_trap();
    if (date.hours != time.hours().count() || date.minutes != time.minutes().count()) {
        __builtin_trap();
    }
}

// The encoder of the sample generator is the decoder's inverse on every byte that is decoded;
// the survey's view is a piece of the full one.
void checkDecoding(const RecordBuffer& buffer, const MessageRecord& record,
                   const SurveyRecord& survey) {
    RecordBuffer decoded = buffer;
    for (const UndecodedBytes& bytes : undecoded) {
        std::fill_n(decoded.begin() + bytes.offset, bytes.count, '\0');
    }
    if (samples::encodeRecord(record) != decoded) __builtin_trap();
    if (survey.type != record.type || survey.status != record.status) __builtin_trap();
    if (fieldView(survey.recipientHead) != fieldView(record.recipient).substr(0, 6)) {
        __builtin_trap();
    }
}

// No character that acts as a control when printed is ever stored in a cell.
bool holdsControlCode(const TextScreen& screen) {
    for (const ScreenRow& row : screen.cells) {
        for (const Cell& cell : row) {
            const int code = cell.character;
            if (code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31)) return true;
        }
    }
    return false;
}

void checkPanel(const MessageRecord& record, float currentRecord) {
    TextScreen screen;
    setTextWindow(screen, 4, 23);
    clearWindow(screen);
    showMessage(screen, record, currentRecord);
    if (screen.foreground != lightGrey || screen.background != black) __builtin_trap();
    // Whatever control codes the fields hold, the panel stays inside its window of rows 4 to 23.
    for (int row : {1, 2, 3, 24}) {
        if (rowText(screen, row) != std::string(80, ' ')) __builtin_trap();
    }
    if (screen.cursorRow < 4 || screen.cursorRow > 23) __builtin_trap();
    if (holdsControlCode(screen)) __builtin_trap();
}

// Text from any cursor place in any window; the model must stay inside its limits.
void checkPrinting(std::string_view text, unsigned char top, unsigned char bottom,
                   unsigned char column) {
    TextScreen screen;
    const int first = 1 + top % 25;
    const int last = first + bottom % (26 - first);
    setTextWindow(screen, first, last);
    moveCursor(screen, last, 1 + column % 80);
    putText(screen, text, static_cast<Ending>(column % 3));
    if (screen.cursorRow < 1 || screen.cursorRow > 25) __builtin_trap();
    if (screen.cursorColumn < 1 || screen.cursorColumn > 81) __builtin_trap();
    if (holdsControlCode(screen)) __builtin_trap();
    if (screen.bellCount != static_cast<unsigned>(std::count(text.begin(), text.end(), '\a'))) {
        __builtin_trap();
    }
    // Rows outside the window keep their blanks; row 25 may be cleared, always in blanks.
    for (int row = 1; row <= screenRows; ++row) {
        if (row >= first && row <= last) continue;
        if (rowText(screen, row) != std::string(screenColumns, ' ')) __builtin_trap();
    }
}

// Whether a script's text turns back into these codes: each control code written as itself,
// every other character the glyph of one code.
bool decodesTo(std::string_view text, std::string_view codes) {
    static const std::map<std::string, char> byCharacter = [] {
        std::map<std::string, char> characters;
        for (int code = 0; code < 256; ++code) {
            const auto value = static_cast<std::uint8_t>(code);
            const std::string character =
                code < 32 ? std::string(1, static_cast<char>(code)) : cp437Utf8(value);
            characters[character] = static_cast<char>(code);
        }
        return characters;
    }();
    std::string decoded;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        const auto found = byCharacter.find(std::string{text.substr(i, length)});
        if (found == byCharacter.end()) return false;
        decoded += found->second;
        i += length;
    }
    return decoded == codes;
}

// A message's JSON object, as --show writes it, parses back to its fields exactly and holds no
// control code.
void checkScriptForms(const MessageRecord& record) {
    const MessageFields fields = messageFields(1, record);
    const std::string line = messageJson(fields);
    for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    }
    const nlohmann::json parsed = nlohmann::json::parse(line);
    for (const FieldValue& field : fields) {
        const nlohmann::json& value = parsed.at(std::string{field.name});
        if (field.isNumber ? value != field.number
                           : !decodesTo(value.get<std::string>(), field.text)) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RecordBuffer buffer{};
    std::memcpy(buffer.data(), data, size < buffer.size() ? size : buffer.size());
    const MessageRecord record = decodeRecord(buffer);
    const SurveyRecord survey = decodeSurveyRecord(buffer);
    checkDecoding(buffer, record, survey);
    for (std::string_view field :
         {fieldView(record.fromBbs), fieldView(record.atBbs), fieldView(record.sender),
          fieldView(record.recipient), fieldView(record.bid), fieldView(record.title),
          fieldView(survey.recipientHead)}) {
        checkField(field);
    }
    checkDate(record.date);
    const float currentRecord = static_cast<float>(static_cast<std::uint16_t>(record.trailer1)) + 2;
    checkPanel(record, currentRecord);
    checkScriptForms(record);
    if (size > buffer.size() + 3) {
        const auto* rest = reinterpret_cast<const char*>(data) + buffer.size() + 3;
        checkPrinting({rest, size - buffer.size() - 3}, data[buffer.size()],
                      data[buffer.size() + 1], data[buffer.size() + 2]);
    }
    return 0;
}
