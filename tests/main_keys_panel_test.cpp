// `?` on the main screen: a panel of every key of the main screen, which any key, ESC too, leaves
// for the main screen drawn afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_harness.hpp"
#include "sample_records.hpp"

namespace vesk {
namespace {

using testing::functionKey;
using testing::runScript;
using testing::ScratchDirectory;

std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

TEST(MainKeysPanel, ListsEveryKeyOfTheMainScreenAndAnyKeyGoesBack) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, samples::realisticMessages(30));
    for (const std::string& back : {key('x'), escape, functionKey(1), key('?')}) {
        SCOPED_TRACE(back);
        HeadlessConsole console({key('?'), back});
        EXPECT_FALSE(runScript(console).ended);
        const std::vector<TextScreen>& frames = console.frames();
        ASSERT_EQ(frames.size(), 3u);
        const TextScreen& panel = frames[1];
        std::vector<std::string> rows;
        for (int row = 5; row <= 15; ++row) rows.push_back(trimmed(rowText(panel, row)));
        EXPECT_EQ(
            rows,
            (std::vector<std::string>{
                "  Keys of the main screen",
                "",
                "  F1         the statistics: eleven totals of the messages",
                "  F2         the \"To\" survey: every \"To\" text of the active bulletins",
                "  F3         the browser: the messages one at a time",
                "  F4         the message list: a message a row, in any order, narrowed, live",
                "  F5         the traffic: messages a day and a month, the busiest senders,",
                "             distributions and recipients",
                "  ?          these keys",
                "  ESC        end the program",
                "",
            }));
        EXPECT_EQ(trimmed(rowText(panel, statusRow)),
                  "                   Hit a key to go back to the main screen");
        for (int row = 1; row <= 2; ++row) EXPECT_EQ(rowText(panel, row), rowText(frames[0], row));
        // The main screen afresh: neither ESC nor a key of the main screen acted on it.
        EXPECT_EQ(frames[2], frames[0]);
    }
}

}  // namespace
}  // namespace vesk
