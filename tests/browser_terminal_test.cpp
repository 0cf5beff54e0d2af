// The F3 browser end to end: the real program on a real terminal (tmux), its panels checked against
// the fields this test decodes from the same directory file, with the C library's calendar for the
// date.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "directory/field_text.hpp"
#include "directory/message_directory.hpp"
#include "model/cp437.hpp"
#include "model/number_text.hpp"
#include "model/text_screen.hpp"
#include "scratch_directory.hpp"
#include "tmux_session.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr int messageCount = 40;
constexpr std::string_view helpLine =
    "[→] Msg+1  [←] Msg-1  [↓] Msg+10  [↑] Msg-10  [HOME] First  [END] Last [ESC] End";
constexpr std::array<std::string_view, 12> months{"Gen", "Feb", "Mar", "Apr", "Mag", "Giu",
                                                  "Lug", "Ago", "Set", "Ott", "Nov", "Dic"};

// A row as the pane shows it: each byte as its glyph, trailing blanks dropped.
std::string shown(std::string_view row) {
    while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.remove_suffix(1);
    return cp437Utf8(row);
}

MessageRecord recordOfFile(const fs::path& file, int k) {
    const std::string bytes = fileBytes(file);
    RecordBuffer buffer{};
    const auto start = static_cast<std::size_t>(k - 1) * recordLength;
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = bytes.at(start + i);
    return decodeRecord(buffer);
}

std::string textOf(std::string_view field) {
    return std::string{field.substr(0, field.find('\0'))};
}

std::string twoDigits(int value) {
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// The date row from the C library's own calendar: the year counted from 1900, the time from
// column 29.
std::string dateRow(std::int32_t seconds) {
    const std::time_t when = seconds;
    std::tm parts{};
    gmtime_r(&when, &parts);
    std::string row = "Date           " + std::to_string(parts.tm_mday) + " " +
                      std::string{months.at(static_cast<std::size_t>(parts.tm_mon))} + " " +
                      std::to_string(parts.tm_year) + " ";
    row.resize(28, ' ');
    return row + twoDigits(parts.tm_hour) + ":" + twoDigits(parts.tm_min) + " UTC";
}

// Rows 4 onwards of the panel of record k, as the pane shows them.
std::vector<std::string> expectedPanel(const MessageRecord& record, int k) {
    std::vector<std::string> rows{
        "",
        shown("Messaggio     " + numberText(static_cast<float>(k - 1))),
        "",
        shown("Type           " + std::string(1, record.type)),
        shown("Status         " + std::string(1, record.status)),
        shown("Msg #         " + numberText(static_cast<float>(record.number))),
        shown("Size          " + numberText(static_cast<float>(record.size))),
        dateRow(record.date),
        shown("From @         " + textOf(fieldView(record.fromBbs))),
        shown("@ BBS          " + textOf(fieldView(record.atBbs))),
        shown("From           " + textOf(fieldView(record.sender))),
        shown("To             " + textOf(fieldView(record.recipient))),
        shown("BID            " + textOf(fieldView(record.bid))),
    };
    const std::string title = textOf(fieldView(record.title));
    if (title.size() <= 65) {
        rows.push_back(shown("Title          " + title));
    } else {
        // Too long for the rest of its label's row: it starts on the next one.
        rows.push_back("Title");
        for (std::size_t from = 0; from < title.size(); from += screenColumns) {
            rows.push_back(shown(title.substr(from, screenColumns)));
        }
    }
    return rows;
}

// The whole pane while record k is on show: the main screen's header, the panel, the help line.
std::vector<std::string> expectedPane(const std::vector<std::string>& mainScreen,
                                      const MessageRecord& record, int k) {
    std::vector<std::string> rows{mainScreen.begin(), mainScreen.begin() + 3};
    for (const std::string& row : expectedPanel(record, k)) rows.push_back(row);
    rows.resize(screenRows - 1);
    rows.push_back(std::string{helpLine});
    return rows;
}

void expectPanelOf(const TmuxSession& session, const std::vector<std::string>& mainScreen,
                   const fs::path& file, int k) {
    SCOPED_TRACE(::testing::Message() << "record " << k);
    const std::vector<std::string> expected = expectedPane(mainScreen, recordOfFile(file, k), k);
    if (!waitForRows(session, expected)) {
        EXPECT_EQ(capturePane(session), expected);
    }
}

TEST(BrowserTerminal, ShowsTheFirstAndTheLastMessageOfAGeneratedDirectory) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory scratch;
    // With this seed the first message has a title of 66 characters, one too many for its row.
    const std::string generate = shellQuoted(VESK_SAMPLE_BINARY) + " --messages " +
                                 std::to_string(messageCount) + " --seed 19 dirmes.sys";
    ASSERT_EQ(std::system(generate.c_str()), 0);
    const fs::path file = scratch.path() / directoryFileName;

    TmuxSession session;
    ASSERT_TRUE(startSession(session, scratch.path(), shellQuoted(VESK_BINARY)));
    ASSERT_TRUE(waitForText(session, "[F3] Scanning"));
    const std::vector<std::string> mainScreen = capturePane(session);
    ASSERT_EQ(mainScreen.size(), static_cast<std::size_t>(screenRows));
    sendKeys(session, {"F3"});
    expectPanelOf(session, mainScreen, file, 2);

    sendKeys(session, {"End"});
    expectPanelOf(session, mainScreen, file, messageCount + 1);

    sendKeys(session, {"Escape"});
    ASSERT_TRUE(waitForText(session, "[F3] Scanning")) << "ESC did not return to the main screen";
    leaveProgram(session);
    EXPECT_EQ(waitForExit(session), 0);
}

}  // namespace
}  // namespace vesk
