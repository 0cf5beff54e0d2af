// The real program on a real terminal: resizes and the ending signals in every view.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "bulletins.hpp"
#include "directory/message_directory.hpp"
#include "fault_child.hpp"
#include "scratch_directory.hpp"
#include "tmux_session.hpp"

namespace vesk {
namespace {

using namespace testing::faults;
using testing::bulletinsTo;
using testing::fileBytes;
using testing::ScratchDirectory;

// One row of the view table: the keys are sent once the main screen is up, and the text awaited
// afterwards proves the view has been drawn. The main screen's row has no keys, so nothing is sent
// for it.
struct View {
    const char* name;
    std::vector<std::string> keys;  // from the main screen
    std::string shows;              // a text on the screen once the view is there
};

TEST(TerminalFaults, ResizeAndEndingSignalsInEveryView) {
    if (!testing::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    const std::vector<View> views{
        {"main screen", {}, std::string{testing::mainMenu}},
        {"F1 panel", {"F1"}, "Hit a key to continue"},
        {"F2 page", {"F2"}, "Hit a key to continue"},
        {"F3 browser", {"F3"}, "Msg+1"},
    };
    // Each signal ends the program, so every pairing of view and signal gets its own directory and
    // session: 4 views by 3 signals make 12 runs.
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (const View& view : views) {
        for (const int signal : signals) {
            SCOPED_TRACE(::testing::Message() << view.name << ", " << strsignal(signal));
            ScratchDirectory scratch;
            // More different texts than a survey page holds, so that F2 stops at its first page.
            std::vector<std::string> texts;
            // Adding 100 keeps the texts distinct and equally long, T100 to T159.
            for (int i = 0; i < 60; ++i) texts.push_back("T" + std::to_string(100 + i));
            writeMessages(bulletinsTo(texts));
            // Kept from before the program starts, to be compared once the signal has ended it.
            const std::string directory = fileBytes(directoryFileName);

            testing::TmuxSession tmux;
            ASSERT_TRUE(testing::startSession(tmux, scratch.path(), testing::wrappedProgram()));
            ASSERT_TRUE(testing::waitForText(tmux, testing::mainMenu));
            if (!view.keys.empty()) testing::sendKeys(tmux, view.keys);
            ASSERT_TRUE(testing::waitForText(tmux, view.shows));
            // Taken before any resize, as the picture the view must return to.
            const std::vector<std::string> shown = testing::capturePane(tmux);

            // One column short of the 80 needed, while 24 rows are still enough, so the width
            // alone brings up the notice.
            testing::resizeWindow(tmux, 79, 24);
            EXPECT_TRUE(testing::waitForText(tmux, "VESK needs a terminal of at least 80 x 24"));
            testing::resizeWindow(tmux, 80, 25);
            EXPECT_TRUE(testing::waitForRows(tmux, shown)) << "the view did not come back whole";

            const int pid = std::stoi(fileBytes(scratch.path() / "vesk.pid"));
            ASSERT_EQ(::kill(pid, signal), 0);
            // The shell's convention for death by signal: SIGINT is 2, giving 130, SIGTERM 15
            // gives 143 and SIGHUP 1 gives 129.
            EXPECT_EQ(testing::waitForExit(tmux), 128 + signal);
            testing::expectModesRestored(scratch.path());
            EXPECT_EQ(paneFormat(tmux, "#{alternate_on}"), "0") << "left on the alternate screen";
            // Byte for byte, so being interrupted in a view must leave the message directory
            // unchanged.
            EXPECT_EQ(fileBytes(scratch.path() / directoryFileName), directory);
        }
    }
}

}  // namespace
}  // namespace vesk
