// The completion files that come with the program: bash's run in bash as bash-completion runs it,
// zsh's and fish's held to the same answers in their own shells.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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
    // The shell text is built by hand, so each word goes in single quotes: bash then leaves `*`,
    // `$` and an empty word as they are. A word that itself holds a single quote would end the
    // quoting early and must not be passed in.
    std::string script = "source '" VESK_SOURCE_DIR "/completion/vesk.bash'; COMP_WORDS=(";
    for (const std::string& word : words) script += " '" + word + "'";
    // COMP_CWORD is the index of the word under the cursor, here the last: {"vesk", "--list",
    // "--t"} gives 2. `words` must not be empty, since size() - 1 is unsigned and would wrap
    // round.
    script += "); COMP_CWORD=" + std::to_string(words.size() - 1) +
              "; _vesk; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const testing::Finished bash = testing::run({"bash", "-c", script});
    // The status is that of the last command, the printf, so it says little about the sourcing or
    // about _vesk; their complaints show in the standard error checked next. These are EXPECT and
    // not ASSERT because gtest's fatal checks cannot be used in a function that returns a value.
    EXPECT_EQ(bash.status, 0) << bash.err;
    EXPECT_EQ(bash.err, "");
    std::vector<std::string> offered;
    std::istringstream lines(bash.out);
    for (std::string line; std::getline(lines, line);) {
        // With an empty COMPREPLY printf still writes its format once, which comes out as one
        // blank line. Dropping blank lines turns that into an empty list, as the cases that expect
        // {} need.
        if (!line.empty()) offered.push_back(line);
    }
    // The order in COMPREPLY does not matter to the callers, but their expected lists have to be
    // in byte order: "--version" comes before "-C" because '-' sorts before 'C'.
    std::sort(offered.begin(), offered.end());
    return offered;
}

// Compared as it stands with the sorted answer, so a new option has to be put in at its sorted
// place. Options that are offered only once another is given, such as --new after --follow or
// --top after --count-by, do not belong here.
const std::vector<std::string> everyOption{
    "--at",    "--bid",    "--count-by", "--follow", "--from",    "--help",   "--json",
    "--list",  "--number", "--show",     "--since",  "--stats",   "--status", "--survey",
    "--title", "--to",     "--type",     "--until",  "--version", "-C"};

// A value each option that wants one takes.
const std::map<std::string, std::string> optionValues{{"-C", "."},
                                                      {"--show", "1"},
                                                      {"--count-by", "to"},
                                                      {"--from", "N0*"},
                                                      {"--to", "WX"},
                                                      {"--at", "WW"},
                                                      {"--bid", "*_K0BBS"},
                                                      {"--title", "*"},
                                                      {"--type", "B"},
                                                      {"--status", "NY"},
                                                      {"--number", "5-"},
                                                      {"--since", "2026-12-01"},
                                                      {"--until", "2026-12-24T12:00"},
                                                      {"--sort", "date"}};

// The expected {} cases are as much the point as the others: after an option whose value is free
// text, such as --from or --since, nothing may be offered, not even the option names again.
TEST(BashCompletion, OptionsDirectoriesAndNothingAfterAValue) {
    testing::ScratchDirectory scratch;
    // The names are relative, so the scratch directory has to be there first and bash has to run
    // in the same place. The plain file "sample" also begins with s: "-C s" must answer server and
    // spool without it, and "server/" must go one level down to server/bbs.
    fs::create_directories("server/bbs");
    fs::create_directories("spool");
    { std::ofstream("sample") << "x"; }
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> offered;
    } cases[] = {
        {{"vesk", ""}, everyOption},
        {{"vesk", "-"}, everyOption},
        {{"vesk", "--s"}, {"--show", "--since", "--stats", "--status", "--survey"}},
        {{"vesk", "--list", "--t"}, {"--title", "--to", "--type"}},
        {{"vesk", "--list", "--from", ""}, {}},
        {{"vesk", "--stats", "--since", "2"}, {}},
        {{"vesk", "--list", "--j"}, {"--json"}},
        {{"vesk", "-C", "s"}, {"server", "spool"}},
        {{"vesk", "-C", "server/"}, {"server/bbs"}},
        {{"vesk", "--show", ""}, {}},
        {{"vesk", "--count-by", ""},
         {"at", "day", "from", "from-bbs", "month", "status", "to", "type"}},
        {{"vesk", "--count-by", "f"}, {"from", "from-bbs"}},
        {{"vesk", "--count-by", "to", "--top", ""}, {}},
        {{"vesk", "--x"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(completions(c.words), c.offered);
    }
}

// These are added to a list that is sorted afterwards, so their order here has no effect. A filter
// stays on offer after it has been given, which is why one fixed list serves for every case.
const std::vector<std::string> everyFilter{"--at",     "--bid",   "--from", "--number", "--since",
                                           "--status", "--title", "--to",   "--type",   "--until"};

// `offered` and the filters but `given`, in order.
std::vector<std::string> withFilters(std::vector<std::string> offered) {
    // `offered` is a copy, so it can be extended and sorted in place. withFilters({"-C"}) gives
    // the ten filters followed by "-C", in the order that completions() returns.
    for (const std::string& filter : everyFilter) offered.push_back(filter);
    std::sort(offered.begin(), offered.end());
    return offered;
}

// A mode is given once, and nothing follows --help or --version: after them the completion offers
// only what may still follow. The filters go with --stats, --list, --count-by and --follow.
TEST(BashCompletion, NoSecondMode) {
    // Each case pins what the words before the last one rule out. After --json the modes are still
    // open but --json, --help and --version are gone; after "--to WX" --show and --survey are gone
    // too, as they take no filter. A word that is the value of an option must not count as a mode:
    // in "-C --stats" the directory is called --stats, so every mode is still offered. -C itself
    // may be repeated.
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> offered;
    } cases[] = {
        {{"vesk", "--stats", ""}, withFilters({"--json", "--openmetrics", "-C"})},
        {{"vesk", "--survey", "-"}, {"--json", "-C"}},
        {{"vesk", "--list", "--s"}, {"--since", "--sort", "--status"}},
        {{"vesk", "--show", "12", ""}, {"--json", "-C"}},
        {{"vesk", "--show", "=", "12", ""}, {"--json", "-C"}},  // --show=12, as bash splits it
        {{"vesk", "--json", ""},
         withFilters({"--count-by", "--follow", "--list", "--show", "--stats", "--survey", "-C"})},
        {{"vesk", "--stats", "--json", ""}, withFilters({"-C"})},
        {{"vesk", "-C", "spool", ""},
         withFilters({"--count-by", "--follow", "--json", "--list", "--show", "--stats", "--survey",
                      "-C"})},
        {{"vesk", "-C", "--stats", ""},
         withFilters({"--count-by", "--follow", "--json", "--list", "--show", "--stats", "--survey",
                      "-C"})},
        {{"vesk", "-C", "spool", "--list", "-C", "bbs", ""},
         withFilters({"--follow", "--json", "--reverse", "--sort", "-C"})},
        // --sort and --reverse go with --list alone, not with --follow; the keys follow --sort.
        {{"vesk", "--list", "--sort", ""},
         {"at", "date", "from", "number", "position", "size", "to"}},
        {{"vesk", "--list", "--sort", "d"}, {"date"}},
        {{"vesk", "--list", "--sort", "date", ""}, withFilters({"--json", "--reverse", "-C"})},
        {{"vesk", "--list", "--reverse", "--json", ""}, withFilters({"--sort", "-C"})},
        {{"vesk", "--list", "--follow", "--s"}, {"--since", "--status"}},
        // --follow goes with the list, --new with --follow, --openmetrics with --stats alone.
        {{"vesk", "--follow", ""}, withFilters({"--json", "--list", "--new", "-C"})},
        {{"vesk", "--list", "--follow", "--new", ""}, withFilters({"--json", "-C"})},
        {{"vesk", "--follow", "--json", "--new", ""}, withFilters({"--list", "-C"})},
        {{"vesk", "--stats", "--openmetrics", ""}, withFilters({"-C"})},
        {{"vesk", "--to", "WX", ""},
         withFilters({"--count-by", "--follow", "--json", "--list", "--stats", "-C"})},
        // --top goes with --count-by, once.
        {{"vesk", "--count-by", "at", ""}, withFilters({"--json", "--top", "-C"})},
        {{"vesk", "--count-by", "at", "--top", "5", ""}, withFilters({"--json", "-C"})},
        // A filter may be given again: either value passes.
        {{"vesk", "--follow", "--new", "--to", "SYSOP", ""},
         withFilters({"--json", "--list", "-C"})},
        {{"vesk", "--list", "--to", "W*", "--title", "x", "--t"}, {"--title", "--to", "--type"}},
        {{"vesk", "--to", "--list", ""},  // --list is the pattern of --to, not the mode
         withFilters({"--count-by", "--follow", "--json", "--list", "--stats", "-C"})},
        {{"vesk", "--help", ""}, {}},
        {{"vesk", "-h", "-"}, {}},
        {{"vesk", "--version", ""}, {}},
    };
    for (const auto& c : cases) {
        // Many of these cases end in the same empty word, so the whole list of words is printed to
        // tell a failing one from its neighbours.
        SCOPED_TRACE(::testing::PrintToString(c.words));
        EXPECT_EQ(completions(c.words), c.offered);
    }
}

// Reduces the output of zsh or fish to the form completions() returns: the text before the first
// tab of each line, without blanks, sorted. On a line without a tab find() gives npos, and
// substr() then keeps the whole line.
std::vector<std::string> firstColumns(const std::string& text) {
    std::vector<std::string> offered;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find('\t'));
        if (!line.empty()) offered.push_back(line);
    }
    std::sort(offered.begin(), offered.end());
    return offered;
}

// An empty last word still adds its space: {"vesk", "--count-by", ""} becomes "vesk --count-by ",
// and that trailing space tells the shell a new word has begun. Nothing is quoted, so words with
// spaces or quotes in them would not come through whole.
std::string lineOf(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

// What zsh's completion system offers with vesk's, typed into an interactive zsh.
std::vector<std::string> zshCompletions(const std::vector<std::string>& words) {
    // -f keeps the user's own zsh startup files from changing the answer. The support script gets
    // the directory of the completion and the line as typed; only its exit status is checked here,
    // and its standard error is shown if that is not 0.
    const testing::Finished zsh =
        testing::run({"zsh", "-f", VESK_SOURCE_DIR "/tests/support/zsh_completions.zsh",
                      VESK_SOURCE_DIR "/completion", lineOf(words)});
    EXPECT_EQ(zsh.status, 0) << zsh.err;
    return firstColumns(zsh.out);
}

// fish needs no interactive session for this: `complete -C` prints the candidates for a command
// line given as text. --no-config leaves out the user's settings. The line sits in single quotes
// inside the fish command, so it must not contain one.
std::vector<std::string> fishCompletions(const std::vector<std::string>& words) {
    const testing::Finished fish = testing::run(
        {"fish", "--no-config", "-c",
         "source '" VESK_SOURCE_DIR "/completion/vesk.fish'; complete -C '" + lineOf(words) + "'"});
    EXPECT_EQ(fish.status, 0) << fish.err;
    return firstColumns(fish.out);
}

// The zsh and fish completions follow the rules of bash's: the same options offered at every
// point, the fields after --count-by, nothing after --help.
TEST(ZshAndFishCompletion, OfferWhatBashOffers) {
    for (const char* shell : {"zsh", "fish"}) {
        // A shell that cannot run even `true` is taken as not installed. GTEST_SKIP returns from
        // the test at once, so one missing shell skips the comparison for both.
        if (testing::run({shell, "-c", "true"}).status != 0) {
            GTEST_SKIP() << shell << " is not installed (scripts/test installs it)";
        }
    }
    // Lines ending in "-" ask for options, while those ending in an empty word or "f" after
    // --count-by or --sort ask for values. A rule added to one completion file needs a line here
    // to hold the other two to it.
    const std::vector<std::vector<std::string>> lines{
        {"vesk", "-"},
        {"vesk", "--s"},
        {"vesk", "--stats", "-"},
        {"vesk", "--survey", "-"},
        {"vesk", "--show", "12", "-"},
        {"vesk", "--json", "-"},
        {"vesk", "-C", "spool", "--list", "-C", "bbs", "-"},
        {"vesk", "--follow", "-"},
        {"vesk", "--list", "--follow", "--new", "-"},
        {"vesk", "--stats", "--openmetrics", "-"},
        {"vesk", "--to", "WX", "-"},
        {"vesk", "--to", "--list", "-"},  // --list is the pattern of --to, not the mode
        {"vesk", "--count-by", "at", "-"},
        {"vesk", "--count-by", "at", "--top", "5", "-"},
        {"vesk", "--count-by", ""},
        {"vesk", "--count-by", "f"},
        {"vesk", "--list", "--sort", ""},
        {"vesk", "--list", "--sort", "date", "-"},
        {"vesk", "--list", "--reverse", "-"},
        {"vesk", "--help", "-"},
        {"vesk", "--version", "-"},
    };
    for (const std::vector<std::string>& words : lines) {
        SCOPED_TRACE(lineOf(words));
        // Bash's answer to the same words is the expected value, so this test shows only that the
        // shells agree. What the right answer is stays fixed by the typed-out lists in the bash
        // tests.
        const std::vector<std::string> bash = completions(words);
        EXPECT_EQ(zshCompletions(words), bash) << "zsh";
        EXPECT_EQ(fishCompletions(words), bash) << "fish";
    }
}

// Nothing the completion offers is refused by the program as an unknown option.
TEST(BashCompletion, OffersOnlyWhatTheProgramTakes) {
    // Each option is parsed in a command line of its own, with a value from optionValues if it
    // takes one. The problem must be empty altogether, so those values have to be valid ones:
    // --show becomes "vesk --show 1".
    for (const std::string& option : completions({"vesk", "-"})) {
        SCOPED_TRACE(option);
        std::vector<std::string> words{"vesk"};
        // The options with a value that are neither a mode nor the directory. They narrow a list,
        // so --list is put before them: --from is tried as "vesk --list --from N0*".
        const bool filter = optionValues.contains(option) && option != "-C" && option != "--show" &&
                            option != "--count-by";
        const bool ordering = option == "--sort" || option == "--reverse";
        if (option == "--json" || filter || ordering) words.push_back("--list");
        words.push_back(option);
        if (optionValues.contains(option)) words.push_back(optionValues.at(option));
        // The pointers lead into the strings of `words`, so `words` must be complete before this
        // and stay unchanged until the parse is done.
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        // By the C convention argv[argc] is a null pointer. The count passed below is
        // words.size(), which leaves this entry out.
        argv.push_back(nullptr);
        EXPECT_EQ(parseArguments(static_cast<int>(words.size()), argv.data()).problem, "");
    }
}

}  // namespace
}  // namespace vesk
