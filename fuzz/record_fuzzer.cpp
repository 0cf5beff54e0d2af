// Arbitrary 194-byte records through the decoders, the field text, the date conversion and the
// detail panel, and arbitrary text printed into the screen model from an arbitrary place.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "directory/date_conversion.hpp"
#include "directory/field_text.hpp"
#include "directory/message_directory.hpp"
#include "shell/program_end.hpp"
#include "shell/text_screen.hpp"
#include "views/detail_panel.hpp"

namespace {

using namespace vesk;

void checkField(std::string_view field)
{
    const FieldText extracted = extractField(0, field);
    if (extracted.text.size() > 81 || extracted.text.find('\0') != std::string_view::npos) __builtin_trap();
    if (extracted.position < 1 || extracted.position > 82) __builtin_trap();
}

void checkDate(std::int32_t seconds)
{
    const CalendarDate date = secondsToDate(seconds);
    if (date.dayOffset < 0 || date.dayOffset > 30 || date.hours < 0 || date.hours > 23) __builtin_trap();
    if (date.minutes < 0 || date.minutes > 59 || date.monthName.size() != 3) __builtin_trap();
}

void checkPanel(const MessageRecord& record, float currentRecord)
{
    TextScreen screen;
    setTextWindow(screen, 4, 23);
    clearWindow(screen);
    showMessage(screen, record, currentRecord);
    if (screen.foreground != lightGrey || screen.background != black) __builtin_trap();
    for (int row = 1; row <= 3; ++row) {
        if (rowText(screen, row) != std::string(80, ' ')) __builtin_trap();
    }
}

// Text from any cursor place in any window; the model must stay inside its limits.
void checkPrinting(std::string_view text, unsigned char top, unsigned char bottom,
                   unsigned char column)
{
    TextScreen screen;
    const int first = 1 + top % 25;
    const int last = first + bottom % (26 - first);
    setTextWindow(screen, first, last);
    moveCursor(screen, last, 1 + column % 80);
    putText(screen, text, static_cast<Ending>(column % 3));
    if (screen.cursorRow < 1 || screen.cursorRow > 25) __builtin_trap();
    if (screen.cursorColumn < 1 || screen.cursorColumn > 81) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecordBuffer buffer{};
    std::memcpy(buffer.data(), data, size < buffer.size() ? size : buffer.size());
    const MessageRecord record = decodeRecord(buffer);
    const SurveyRecord survey = decodeSurveyRecord(buffer);
    if (survey.type != record.type || survey.status != record.status) __builtin_trap();
    for (std::string_view field : {fieldView(record.fromBbs), fieldView(record.atBbs),
                                   fieldView(record.sender), fieldView(record.recipient),
                                   fieldView(record.bid), fieldView(record.title),
                                   fieldView(survey.recipientHead)}) {
        checkField(field);
    }
    checkDate(record.date);
    const float currentRecord = static_cast<float>(static_cast<std::uint16_t>(record.trailer1)) + 2;
    checkPanel(record, currentRecord);
    if (size > buffer.size() + 3) {
        const auto* rest = reinterpret_cast<const char*>(data) + buffer.size() + 3;
        checkPrinting({rest, size - buffer.size() - 3}, data[buffer.size()], data[buffer.size() + 1],
                      data[buffer.size() + 2]);
    }
    return 0;
}
