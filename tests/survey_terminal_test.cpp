// The F2 survey end to end: the real program on a real terminal (tmux), with the system's sort.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/number_text.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"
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

// Pages through the list to its count line; returns the last page.
std::vector<std::string> pageToTheCount(const TmuxSession& session,
                                        const std::vector<std::string>& before) {
    std::vector<std::string> page = nextPage(session, before);
    for (int pages = 1; !shows(page, countWords) && pages <= 100; ++pages) {
        sendText(session, " ");
        page = nextPage(session, page);
    }
    return page;
}

// Which of the two copies shows a run-time report, once one does; -1 when neither does in time.
int reportingCopy(const TmuxSession (&copies)[2]) {
    const auto deadline = std::chrono::steady_clock::now() + tmuxPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < 2; ++i) {
            if (shows(capturePane(copies[i]), "Hit any key to return to system")) return i;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

const std::string anotherSurvey = "vesk: tofields: another survey is in progress in this directory";

// Two copies in one directory, F2 in both: one after the other (0.2 s and 1.2 s apart, either copy
// first) or both at once. The copy that finds the other's survey in progress touches none of its
// files and ends with "Permission denied"; the other lists every text.
TEST(SurveyTerminal, TwoCopiesInOneDirectory) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* name;
        int first;  // which copy gets F2 first
        std::chrono::milliseconds apart;
    };
    using std::chrono::milliseconds;
    const Case cases[] = {
        {"the first copy, then 0.2 s later the second", 0, milliseconds(200)},
        {"the second copy, then 0.2 s later the first", 1, milliseconds(200)},
        {"the first copy, then 1.2 s later the second", 0, milliseconds(1200)},
        {"the second copy, then 1.2 s later the first", 1, milliseconds(1200)},
        {"both at once", 0, milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        std::vector<MessageRecord> messages = samples::realisticMessages(3000, 7);
        for (int i = 0; i < 120; ++i) {
            messages.push_back(samples::message('B', 'N', "S" + std::to_string(i)));
        }
        samples::writeDirectory("dirmes.sys", messages, 150);
        const std::string countLine = "Found" +
                                      numberText(static_cast<float>(differentTexts("dirmes.sys"))) +
                                      " " + std::string{countWords};

        TmuxSession copies[2];
        std::vector<std::string> mainScreen;
        for (TmuxSession& copy : copies) {
            ASSERT_TRUE(startSession(copy, scratch.path(), shellQuoted(VESK_BINARY)));
            ASSERT_TRUE(waitForText(copy, "[F2] TO Field"));
            mainScreen = capturePane(copy);
        }
        TmuxSession& first = copies[c.first];
        TmuxSession& second = copies[1 - c.first];
        sendKeys(first, {"F2"});
        if (c.apart.count() > 0) std::this_thread::sleep_for(c.apart);
        sendKeys(second, {"F2"});

        // The copy that came second reports; at once, either may be the one.
        const int refusedIndex = reportingCopy(copies);
        ASSERT_GE(refusedIndex, 0) << "neither copy reported";
        if (c.apart.count() > 0) {
            EXPECT_EQ(&copies[refusedIndex], &second);
        }
        TmuxSession& refused = copies[refusedIndex];
        TmuxSession& surveying = copies[1 - refusedIndex];
        const std::vector<std::string> report = capturePane(refused);
        EXPECT_TRUE(shows(report, "Permission denied in module VESK     at address"));
        EXPECT_TRUE(shows(report, anotherSurvey));
        sendText(refused, " ");
        EXPECT_EQ(waitForExit(refused), 70);

        const std::vector<std::string> last = pageToTheCount(surveying, mainScreen);
        ASSERT_GT(last.size(), countRow - 1);
        EXPECT_EQ(last[countRow - 1], countLine);
        EXPECT_FALSE(fs::exists(surveyFileName));
        EXPECT_FALSE(fs::exists(sortedFileName));
        sendText(surveying, " ");
        EXPECT_TRUE(waitForText(surveying, "[F2] TO Field"));
        sendKeys(surveying, {"Escape"});
        EXPECT_EQ(waitForExit(surveying), 0);
    }
}

}  // namespace
}  // namespace vesk
