#include "views/detail_panel.hpp"

#include <array>
#include <string>
#include <string_view>

#include "directory/date_conversion.hpp"
#include "directory/field_text.hpp"
#include "model/colour_roles.hpp"
#include "model/number_text.hpp"

namespace vesk {

namespace {

constexpr std::string_view positionLabel = "Messaggio     ";

void putLetter(TextScreen& screen, const char& letter) {
    // A NUL letter is still one character: it shows as an empty cell.
    putText(screen, std::string_view{&letter, 1}, Ending::newLine);
}

// Numbers are shown as every number of the program is: in single precision, so a large message
// number shows the nearest value a float holds.
void putWholeNumber(TextScreen& screen, std::int32_t value) {
    putNumber(screen, static_cast<float>(value), Ending::newLine);
}

// Always two digits: the last two characters of the number form, with a blank turned into "0".
std::string twoDigits(int value) {
    const std::string number = numberText(static_cast<float>(value));
    std::string text = number.substr(number.size() - 2);
    if (numberValue(text) < 10) text.front() = '0';
    return text;
}

// The year's trailing blank and the print zone that follows put the time in column 29, whatever
// the widths of the day and the year.
void putDate(TextScreen& screen, std::int32_t seconds) {
    const CalendarDate date = secondsToDate(seconds);
    putNumber(screen, static_cast<float>(date.dayOffset + 1), Ending::stay);
    putText(screen, date.monthName, Ending::stay);
    putNumber(screen, static_cast<float>(date.year), Ending::nextZone);
    putText(screen, twoDigits(date.hours), Ending::stay);
    putText(screen, std::string(":").append(twoDigits(date.minutes)), Ending::stay);
    putText(screen, " UTC", Ending::newLine);
}

void putFieldText(TextScreen& screen, std::string_view field) {
    putText(screen, extractField(0, field).text, Ending::newLine);
}

struct PanelRow {
    std::string_view label;
    void (*drawValue)(TextScreen&, const MessageRecord&);
};

// Rows 7 to 17, one after the other. The 14-character labels stand before numbers, whose leading
// blank brings their digits to column 16 with the texts behind the 15-character labels.
constexpr std::array<PanelRow, 11> panelRows{{
    {"Type           ", [](TextScreen& s, const MessageRecord& r) { putLetter(s, r.type); }},
    {"Status         ", [](TextScreen& s, const MessageRecord& r) { putLetter(s, r.status); }},
    {"Msg #         ", [](TextScreen& s, const MessageRecord& r) { putWholeNumber(s, r.number); }},
    {"Size          ", [](TextScreen& s, const MessageRecord& r) { putWholeNumber(s, r.size); }},
    {"Date          ", [](TextScreen& s, const MessageRecord& r) { putDate(s, r.date); }},
    {"From @         ",
     [](TextScreen& s, const MessageRecord& r) { putFieldText(s, fieldView(r.fromBbs)); }},
    {"@ BBS          ",
     [](TextScreen& s, const MessageRecord& r) { putFieldText(s, fieldView(r.atBbs)); }},
    {"From           ",
     [](TextScreen& s, const MessageRecord& r) { putFieldText(s, fieldView(r.sender)); }},
    {"To             ",
     [](TextScreen& s, const MessageRecord& r) { putFieldText(s, fieldView(r.recipient)); }},
    {"BID            ",
     [](TextScreen& s, const MessageRecord& r) { putFieldText(s, fieldView(r.bid)); }},
    {"Title          ",
     [](TextScreen& s, const MessageRecord& r) { putFieldText(s, fieldView(r.title)); }},
}};

void drawPosition(TextScreen& screen, float currentRecord) {
    setColours(screen, ColourRole::panelPosition);
    putText(screen, positionLabel, Ending::stay);
    putNumber(screen, currentRecord - 1, Ending::newLine);
    setColours(screen, ColourRole::normalText);
}

void drawRow(TextScreen& screen, const PanelRow& row, const MessageRecord& record) {
    setColours(screen, ColourRole::panelLabel);
    putText(screen, row.label, Ending::stay);
    setColours(screen, ColourRole::panelValue);
    row.drawValue(screen, record);
    setColours(screen, ColourRole::normalText);
}

}  // namespace

void showMessage(TextScreen& screen, const MessageRecord& record, float currentRecord) {
    // What a read beyond the end of the file gives: nothing to show.
    if (record.type == '\0') return;
    putText(screen, "", Ending::newLine);
    drawPosition(screen, currentRecord);
    putText(screen, "", Ending::newLine);
    for (const PanelRow& row : panelRows) drawRow(screen, row, record);
}

}  // namespace vesk
