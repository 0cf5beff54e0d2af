// Going to a message number, finding texts and the keys' panel in the F3 browser, end to end: the
// real program on a real terminal (tmux), typed at as a person types, on a directory made here.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "directory/message_directory.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"
#include "tmux_session.hpp"

namespace vesk {
namespace {

using namespace testing;

constexpr int messageCount = 30;
constexpr std::string_view helpLine =
    "[→] Msg+1  [←] Msg-1  [↓] Msg+10  [↑] Msg-10  [HOME] First  [END] Last [ESC] End";
constexpr std::size_t positionRow = 5;
constexpr std::size_t numberRow = 9;
constexpr std::size_t statusBarRow = 25;

// Message m has the number 1000 + m; "Storm" stands in the titles of messages 5 and 20, in the
// From of message 12 only in another case, and "Café" in the title of message 25.
void writeMessages() {
    std::vector<MessageRecord> messages;
    for (int m = 1; m <= messageCount; ++m) {
        MessageRecord record = samples::message('B', 'N', "ALL", "WW");
        record.number = 1000 + m;
        record.sender = samples::field<7>(m == 12 ? "STORMY" : "N0ABC");
        const std::string title = m == 5 || m == 20 ? "Storm warning " + std::to_string(m)
                                  : m == 25         ? "Caf\x82 du port"
                                                    : "Bulletin " + std::to_string(m);
        record.title = samples::field<81>(title);
        messages.push_back(record);
    }
    // Number 1005 twice: the first from the start is the one shown.
    messages[17].number = 1005;
    samples::writeDirectory(directoryFileName, messages);
}

std::string positionText(int message) {
    return "Messaggio      " + std::to_string(message);
}

std::string row(const std::vector<std::string>& rows, std::size_t number) {
    return number <= rows.size() ? rows[number - 1] : "";
}

// Polls until the panel shows the message and the status bar the text.
void expectShown(const TmuxSession& session, int message, std::string_view status) {
    SCOPED_TRACE(::testing::Message() << "message " << message << ", status '" << status << "'");
    const bool shown = pollUntil(tmuxPatience, [&] {
        const std::vector<std::string> rows = capturePane(session);
        return row(rows, positionRow) == positionText(message) && row(rows, statusBarRow) == status;
    });
    if (shown) return;
    const std::vector<std::string> rows = capturePane(session);
    EXPECT_EQ(row(rows, positionRow), positionText(message));
    EXPECT_EQ(row(rows, statusBarRow), status);
}

class BrowserFindTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
        writeMessages();
        ASSERT_TRUE(startSession(session, scratch.path(), shellQuoted(VESK_BINARY)));
        ASSERT_TRUE(waitForText(session, "[F3] Scanning"));
        sendKeys(session, {"F3"});
        expectShown(session, 1, helpLine);
    }

    void TearDown() override {
        if (!session.running) return;
        sendKeys(session, {"Escape"});
        ASSERT_TRUE(waitForText(session, "[F3] Scanning")) << "ESC did not leave the browser";
        leaveProgram(session);
        EXPECT_EQ(waitForExit(session), 0);
    }

    ScratchDirectory scratch;
    TmuxSession session;
};

TEST_F(BrowserFindTerminal, GoesToANumberAndTheOldKeysGoOnFromThere) {
    sendText(session, "1026");
    expectShown(session, 1, "Go to message number: 1026");
    sendKeys(session, {"BSpace"});
    expectShown(session, 1, "Go to message number: 102");
    sendText(session, "0");
    sendKeys(session, {"Enter"});
    expectShown(session, 20, helpLine);
    EXPECT_EQ(row(capturePane(session), numberRow), "Msg #          1020");

    const std::vector<std::pair<std::string, int>> moves{{"Right", 21}, {"Left", 20}, {"Up", 10},
                                                         {"Down", 20},  {"Home", 1},  {"End", 30}};
    for (const auto& [key, message] : moves) {
        sendKeys(session, {key});
        expectShown(session, message, helpLine);
    }
    sendText(session, "1005");
    sendKeys(session, {"Enter"});
    expectShown(session, 5, helpLine);  // the first 1005 from the start, not message 18

    sendText(session, "12345678901");  // the eleventh digit is not taken
    expectShown(session, 5, "Go to message number: 1234567890");
    sendKeys(session, {"Enter"});
    expectShown(session, 5, "No message number 1234567890");
    sendKeys(session, {"Right"});  // the notice goes, and the key does what it does
    expectShown(session, 6, helpLine);

    sendText(session, "10");
    expectShown(session, 6, "Go to message number: 10");
    sendKeys(session, {"Escape"});
    expectShown(session, 6, helpLine);
    sendKeys(session, {"Right"});  // the browser goes on
    expectShown(session, 7, helpLine);
}

TEST_F(BrowserFindTerminal, FindsOnwardsBackwardsRoundTheEndsAndNotAtAll) {
    sendText(session, "/");
    expectShown(session, 1, "Find:");  // the pane drops the blank at the end
    sendText(session, "storm");
    expectShown(session, 1, "Find: storm");
    sendKeys(session, {"Enter"});
    expectShown(session, 5, helpLine);
    sendText(session, "n");
    expectShown(session, 12, helpLine);  // in From, in the other case
    sendText(session, "n");
    expectShown(session, 20, helpLine);
    sendText(session, "n");
    expectShown(session, 5, "Search went on from the first message");
    sendText(session, "N");
    expectShown(session, 20, "Search went on from the last message");
    sendText(session, "N");
    expectShown(session, 12, helpLine);
    sendText(session, "/");
    sendKeys(session, {"Enter"});  // an empty prompt looks for the last text again
    expectShown(session, 20, helpLine);

    sendText(session, "/nowhere");
    sendKeys(session, {"Enter"});
    expectShown(session, 20, "Not found: nowhere");
    sendText(session, "n");  // the notice goes; "n" now looks for "nowhere" again
    expectShown(session, 20, "Not found: nowhere");

    sendText(session, "/storm");
    sendKeys(session, {"Escape"});
    expectShown(session, 20, helpLine);
    sendText(session, "n");  // ESC took nothing: the last text is still "nowhere"
    expectShown(session, 20, "Not found: nowhere");

    sendText(session, "/caf\xC3\xA9");  // typed in UTF-8, shown as typed
    expectShown(session, 20, "Find: café");
    sendKeys(session, {"Enter"});
    expectShown(session, 25, helpLine);
}

TEST_F(BrowserFindTerminal, ShowsEveryKeyAndAnyKeyGoesBackToTheMessage) {
    sendKeys(session, {"Right"});
    expectShown(session, 2, helpLine);
    sendText(session, "?");
    ASSERT_TRUE(waitForText(session, "Keys of the browser"));
    const std::vector<std::string> rows = capturePane(session);
    const std::vector<std::string> expected{
        "  Keys of the browser",
        "",
        "  → Right    the next message",
        "  ← Left     the message before",
        "  ↓ Down     ten messages on",
        "  ↑ Up       ten messages back",
        "  Home       the first message",
        "  End        the last message",
        "  0-9        go to a message number: type it, then Enter",
        "  /          find a text in From, To, @ BBS, BID or Title, then Enter",
        "  n          find the same text again, onwards",
        "  N          find the same text again, backwards",
        "  ?          these keys",
        "  ESC        back to the main screen",
    };
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 4, rows.begin() + 18), expected);
    EXPECT_EQ(row(rows, statusBarRow), "                     Hit a key to go back to the message");
    sendKeys(session, {"Escape"});  // ESC too only goes back
    expectShown(session, 2, helpLine);
    sendKeys(session, {"Right"});
    expectShown(session, 3, helpLine);
}

}  // namespace
}  // namespace vesk
