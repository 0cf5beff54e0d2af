// -C DIR for the full screen, on a real terminal (tmux): the program shows DIR's directory, not
// the one it was started in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample_records.hpp"
#include "scratch_directory.hpp"
#include "tmux_session.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace testing;

TEST(CommandLineTerminal, FullScreenWorksInTheDirectoryGiven) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(3, 1));
    fs::create_directories("spool/bbs");
    samples::writeDirectory("spool/bbs/dirmes.sys", samples::realisticMessages(57, 2));
    const std::vector<std::vector<std::string>> places{
        {"-C", "spool/bbs"},
        {"-C", "spool", "-C", "bbs"},
        {"-C", (scratch.path() / "spool/bbs").string()},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.back());
        std::string command = shellQuoted(VESK_BINARY);
        for (const std::string& argument : place) command += " " + shellQuoted(argument);
        TmuxSession session;
        ASSERT_TRUE(startSession(session, scratch.path(), command));
        EXPECT_TRUE(waitForText(session, "Total Msg N#  57 ")) << capturePane(session)[1];
        leaveProgram(session);
        EXPECT_EQ(waitForExit(session), 0);
    }
}

}  // namespace
}  // namespace vesk
