// The bash completion file that comes with the program, run in bash as bash-completion runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "program/command_line.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// What the completion offers for the words typed so far, the last one being completed.
std::vector<std::string> completions(const std::vector<std::string>& words) {
    std::string script = "source '" VESK_SOURCE_DIR "/completion/vesk.bash'; COMP_WORDS=(";
    for (const std::string& word : words) script += " '" + word + "'";
    script += "); COMP_CWORD=" + std::to_string(words.size() - 1) +
              "; _vesk; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const testing::Finished bash = testing::run({"bash", "-c", script});
    EXPECT_EQ(bash.status, 0) << bash.err;
    EXPECT_EQ(bash.err, "");
    std::vector<std::string> offered;
    std::istringstream lines(bash.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) offered.push_back(line);
    }
    std::sort(offered.begin(), offered.end());
    return offered;
}

const std::vector<std::string> everyOption{"--follow", "--help",   "--json",    "--list", "--show",
                                           "--stats",  "--survey", "--version", "-C"};

TEST(BashCompletion, OptionsDirectoriesAndNothingAfterShow) {
    testing::ScratchDirectory scratch;
    fs::create_directories("server/bbs");
    fs::create_directories("spool");
    { std::ofstream("sample") << "x"; }
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> offered;
    } cases[] = {
        {{"vesk", ""}, everyOption},
        {{"vesk", "-"}, everyOption},
        {{"vesk", "--s"}, {"--show", "--stats", "--survey"}},
        {{"vesk", "--list", "--j"}, {"--json"}},
        {{"vesk", "-C", "s"}, {"server", "spool"}},
        {{"vesk", "-C", "server/"}, {"server/bbs"}},
        {{"vesk", "--show", ""}, {}},
        {{"vesk", "--x"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(completions(c.words), c.offered);
    }
}

// A mode is given once, and --help and --version stand alone: after them the completion offers
// only what may still follow.
TEST(BashCompletion, NoSecondMode) {
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> offered;
    } cases[] = {
        {{"vesk", "--stats", ""}, {"--json", "--openmetrics", "-C"}},
        {{"vesk", "--survey", "-"}, {"--json", "-C"}},
        {{"vesk", "--list", "--s"}, {}},
        {{"vesk", "--show", "12", ""}, {"--json", "-C"}},
        {{"vesk", "--show", "=", "12", ""}, {"--json", "-C"}},  // --show=12, as bash splits it
        {{"vesk", "--json", ""}, {"--follow", "--list", "--show", "--stats", "--survey", "-C"}},
        {{"vesk", "--stats", "--json", ""}, {"-C"}},
        {{"vesk", "-C", "spool", ""},
         {"--follow", "--json", "--list", "--show", "--stats", "--survey", "-C"}},
        {{"vesk", "-C", "--stats", ""},
         {"--follow", "--json", "--list", "--show", "--stats", "--survey", "-C"}},
        {{"vesk", "-C", "spool", "--list", "-C", "bbs", ""}, {"--follow", "--json", "-C"}},
        // --follow goes with the list, --new with --follow, --openmetrics with --stats alone.
        {{"vesk", "--follow", ""}, {"--json", "--list", "--new", "-C"}},
        {{"vesk", "--list", "--follow", "--new", ""}, {"--json", "-C"}},
        {{"vesk", "--follow", "--json", "--new", ""}, {"--list", "-C"}},
        {{"vesk", "--stats", "--openmetrics", ""}, {"-C"}},
        {{"vesk", "--help", ""}, {}},
        {{"vesk", "-h", "-"}, {}},
        {{"vesk", "--version", ""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        EXPECT_EQ(completions(c.words), c.offered);
    }
}

// Nothing the completion offers is refused by the program as an unknown option.
TEST(BashCompletion, OffersOnlyWhatTheProgramTakes) {
    for (const std::string& option : completions({"vesk", "-"})) {
        SCOPED_TRACE(option);
        std::vector<std::string> words{"vesk"};
        if (option == "--json") words.push_back("--list");
        words.push_back(option);
        if (option == "-C" || option == "--show") words.push_back("1");
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        EXPECT_EQ(parseArguments(static_cast<int>(words.size()), argv.data()).problem, "");
    }
}

}  // namespace
}  // namespace vesk
