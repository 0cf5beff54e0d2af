// Records whose fields hold every byte value, escape sequences and the bytes that act as controls
// in the screen model, browsed by the real program on a real terminal (tmux). Whatever a field
// holds, the terminal shows what the screen model holds, glyph for glyph, and nothing of the field
// reaches the terminal as a control: the pane's title, cursor, colours and modes stay as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "directory/message_directory.hpp"
#include "headless/headless_console.hpp"
#include "model/cp437.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "tmux_session.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const std::string knownTitle = "vesk-hostile-test";

// Fills the text fields one after the other from a run of codes, with no NUL anywhere.
MessageRecord everyCodeFrom(int first) {
    MessageRecord record = samples::message('B', 'N');
    int code = first;
    const auto fill = [&](auto& field) {
        for (char& byte : field) {
            byte = static_cast<char>(code);
            code = code == 255 ? 1 : code + 1;
        }
    };
    fill(record.fromBbs);
    fill(record.atBbs);
    fill(record.sender);
    fill(record.recipient);
    fill(record.bid);
    fill(record.title);
    return record;
}

// What a terminal would obey if these bytes reached it: a new title, a cleared screen, colours,
// a visible cursor, the end of the alternate screen, a reset, a cursor report, a resize, and the
// same in the eight-bit form.
const std::string escapes =
    "\x1b]0;taken\x07\x1b]2;taken\x1b\\\x1b[2J\x1b[H\x1b[31;42m\x1b[?25h\x1b[?1049l\x1b"
    "c\x1b[6n\x1b[8;10;40t\x9b"
    "2J\x9d"
    "2;taken\x9c";

std::vector<MessageRecord> hostileMessages() {
    std::vector<MessageRecord> records{everyCodeFrom(1), everyCodeFrom(157)};

    MessageRecord controls = samples::message('\f', '\r');
    controls.title = samples::field<81>("T\a\t|\n\v\f\r\x1c\x1d\x1e\x1f" + escapes);
    controls.bid = samples::field<13>(std::string(13, '\x1e'));
    controls.sender = samples::field<7>(std::string("AB\0\x1b[2J", 7));  // hidden behind a NUL
    records.push_back(controls);

    MessageRecord sequences = samples::message('\a', '\0');
    sequences.atBbs = samples::field<41>(escapes);
    sequences.title = samples::field<81>(escapes + escapes);
    sequences.fromBbs = samples::field<7>("\x1b[?25h");
    records.push_back(sequences);
    return records;
}

// A row of the model as the pane shows it: each code as its glyph, trailing blanks dropped.
std::string shownRow(const TextScreen& screen, int row) {
    std::string text;
    for (int column = 1; column <= screenColumns; ++column) {
        text += cp437Utf8(cellAt(screen, row, column).character);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::vector<std::string> shownRows(const TextScreen& screen) {
    std::vector<std::string> rows;
    for (int row = 1; row <= screenRows; ++row) rows.push_back(shownRow(screen, row));
    return rows;
}

// The title is set through the terminal itself before the program starts, and a line is written
// after it ends, in whatever colours the program left behind.
std::string titledProgram() {
    return wrappedProgram({.before = "printf '\\033]2;" + knownTitle + "\\033\\\\'",
                           .after = "echo after the program"});
}

// The cursor is hidden while the program runs and always on the screen.
void expectTerminalUntouched(const TmuxSession& session) {
    EXPECT_EQ(paneFormat(session, "#{pane_title}"), knownTitle);
    EXPECT_EQ(paneFormat(session, "#{cursor_flag}"), "0") << "the cursor is on show";
    const std::string place = paneFormat(session, "#{cursor_x} #{cursor_y}");
    int column = -1;
    int row = -1;
    ASSERT_EQ(std::sscanf(place.c_str(), "%d %d", &column, &row), 2) << place;
    // Column 80 (counted from 0) is the terminal's own place after a glyph in the last column,
    // as column 81 is the model's.
    EXPECT_TRUE(column >= 0 && column <= screenColumns && row >= 0 && row < screenRows) << place;
}

TEST(HostileTerminal, FieldsShowAsTheModelShowsThemAndNeverActOnTheTerminal) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory scratch;
    const std::vector<MessageRecord> messages = hostileMessages();
    samples::writeDirectory(directoryFileName, messages);
    const std::string directory = fileBytes(directoryFileName);

    // What the model shows: the main screen, then each record in turn.
    std::vector<std::string> keys{functionKey(3)};
    keys.insert(keys.end(), messages.size() - 1, extendedKey(scanCode::right));
    HeadlessConsole model(keys);
    runScript(model);
    ASSERT_EQ(model.frames().size(), messages.size() + 1);

    TmuxSession session;
    ASSERT_TRUE(startSession(session, scratch.path(), titledProgram()));
    ASSERT_TRUE(waitForText(session, mainMenu));
    for (std::size_t frame = 0; frame < model.frames().size(); ++frame) {
        SCOPED_TRACE(::testing::Message() << (frame == 0 ? "main screen" : "record ")
                                          << (frame == 0 ? "" : std::to_string(frame + 1)));
        if (frame == 1) sendKeys(session, {"F3"});
        if (frame > 1) sendKeys(session, {"Right"});
        const std::vector<std::string> expected = shownRows(model.frames()[frame]);
        if (!waitForRows(session, expected)) {
            EXPECT_EQ(capturePane(session), expected);
        }
        expectTerminalUntouched(session);
    }

    sendKeys(session, {"Escape"});
    ASSERT_TRUE(waitForText(session, mainMenu));
    leaveProgram(session);
    EXPECT_EQ(waitForExit(session), 0);
    EXPECT_EQ(paneFormat(session, "#{pane_title}"), knownTitle);
    EXPECT_EQ(paneFormat(session, "#{alternate_on}"), "0");
    // The dead pane may have scrolled the line away; the history keeps it, with its colours.
    std::string shown;
    for (const std::string& line : capturePane(session, Capture::withColoursAndHistory)) {
        shown += line + "\n";
    }
    const std::size_t line = shown.find("after the program");
    ASSERT_NE(line, std::string::npos) << shown;
    const std::size_t start = shown.rfind('\n', line) + 1;  // npos + 1 is 0
    const std::string row = shown.substr(start, shown.find('\n', line) - start);
    EXPECT_EQ(row.find('\x1b'), std::string::npos) << "colours left behind: " << row;
    expectModesRestored(scratch.path());
    EXPECT_EQ(fileBytes(scratch.path() / directoryFileName), directory);
}

}  // namespace
}  // namespace vesk
