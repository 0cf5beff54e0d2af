// The F2 survey end to end: the real program on a real terminal (tmux), with the system's sort.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/number_text.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "tmux_session.hpp"
#include "views/to_field_survey.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr std::string_view prompt = "Hit a key to continue";
constexpr std::string_view countWords = "different fields in current use.";
constexpr std::size_t countRow = 22;

// Read straight from the file's bytes: records 1 to the last complete one, type "B", status neither
// "A" nor "K", the text before the first NUL of the six bytes from offset 69.
std::size_t differentTexts(const fs::path& directory) {
    const std::string bytes = fileBytes(directory);
    std::set<std::string> texts;
    for (std::size_t start = 0; start + recordLength <= bytes.size(); start += recordLength) {
        const char type = bytes[start];
        const char status = bytes[start + 1];
        if (type != 'B' || status == 'A' || status == 'K') continue;
        const std::string head = bytes.substr(start + 69, 6);
        texts.insert(head.substr(0, head.find('\0')));
    }
    texts.erase("");
    return texts.size();
}

bool shows(const std::vector<std::string>& rows, std::string_view text) {
    for (const std::string& row : rows) {
        if (row.find(text) != std::string::npos) return true;
    }
    return false;
}

// The next page of the list once it is wholly drawn: it differs from `previous`, carries the
// prompt and holds still between two looks.
std::vector<std::string> nextPage(const TmuxSession& session,
                                  const std::vector<std::string>& previous) {
    const auto deadline = std::chrono::steady_clock::now() + tmuxPatience;
    std::vector<std::string> seen;
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<std::string> rows = capturePane(session);
        if (rows != previous && shows(rows, prompt) && rows == seen) return rows;
        seen = std::move(rows);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "no new page of the list appeared";
    return seen;
}

TEST(SurveyTerminal, CountsTheDifferentTextsOfAGeneratedDirectory) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory scratch;
    // Realistic traffic, and enough other recipients besides that the list needs a second page.
    std::vector<MessageRecord> messages = samples::realisticMessages(3000, 7);
    for (int i = 0; i < 80; ++i) {
        messages.push_back(samples::message('B', 'N', "S" + std::to_string(i)));
    }
    samples::writeDirectory("dirmes.sys", messages, 150);
    const std::size_t expected = differentTexts("dirmes.sys");

    TmuxSession session;
    ASSERT_TRUE(startSession(session, scratch.path(), shellQuoted(VESK_BINARY)));
    ASSERT_TRUE(waitForText(session, "[F2] TO Field"));
    const std::vector<std::string> mainScreen = capturePane(session);
    sendKeys(session, {"F2"});

    std::vector<std::string> page = nextPage(session, mainScreen);
    int pages = 1;
    while (!shows(page, countWords) && pages <= 100) {
        sendText(session, " ");
        page = nextPage(session, page);
        ++pages;
    }
    ASSERT_GT(page.size(), countRow - 1);
    EXPECT_EQ(page[countRow - 1],
              "Found" + numberText(static_cast<float>(expected)) + " " + std::string{countWords});
    EXPECT_EQ(pages, static_cast<int>(expected / 50) + 1);
    EXPECT_FALSE(fs::exists(surveyFileName));
    EXPECT_FALSE(fs::exists(sortedFileName));

    sendText(session, " ");
    EXPECT_TRUE(waitForText(session, "[F2] TO Field"));
    leaveProgram(session);
    EXPECT_EQ(waitForExit(session), 0);
}

}  // namespace
}  // namespace vesk
