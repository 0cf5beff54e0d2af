// The command line as the program reads it: which mode, which directories, which form, and the one
// line that names what is wrong.
#include "program/command_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "program_harness.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Lays the words out as main receives them: a program name first, then one writable char pointer
// for each argument. Both vectors end with this call, so a result that pointed into them instead
// of holding its own text would dangle.
ParsedArguments parse(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{"vesk"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers are taken only once words is complete. A word added later could make the vector
    // move its strings, and the pointers already collected would then be stale.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // The closing null stands where a real argv has it, at argv[argc], and is not counted:
    // parse({"--list"}) passes a count of 2 with three pointers.
    argv.push_back(nullptr);
    return parseArguments(static_cast<int>(words.size()), argv.data());
}

// The brackets keep empty arguments and argument boundaries visible in a failure message: "--show"
// followed by an empty argument reads [--show][], while a line without arguments gives an empty
// text.
std::string describe(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) text += "[" + argument + "]";
    return text;
}

// The row with 99999999999999999999999 expects this value: the number is far above
// 9223372036854775807, and it must be held at that limit, neither refused nor wrapped round to a
// small position that might exist.
constexpr std::int64_t beyondAnyDirectory = std::numeric_limits<std::int64_t>::max();

// Each row is a line that must be accepted, with the whole invocation expected from it. Rows are
// filled by position and the last four members have defaults, so {"--follow"} needs just one value
// after its directories. A new member belongs at the end with a default: put among the bools, it
// would shift the values of the longer rows and still compile.
TEST(ParseArguments, GoodCommandLines) {
    const struct {
        std::vector<std::string> arguments;
        Mode mode;
        bool json;
        // 0 stands both for a line that gives no position and for "--show 0", so the mode has to
        // tell them apart. For "#13708" the digits after the mark are expected here.
        std::int64_t position;
        // The directories are expected as typed and in order, not joined: "-Cone -C two" gives
        // "one" and "two". The help rows expect none even where -C d comes before the help option.
        std::vector<std::string> directories;
        bool follow = false;
        bool onlyNew = false;
        bool openMetrics = false;
        // Says whether some filter was set, not which one or with what value. In the row "--list
        // --to --help", true together with Mode::list shows that "--help" was consumed as the
        // value of --to.
        bool filtered = false;
    } cases[] = {
        {{}, Mode::fullScreen, false, 0, {}},
        {{"-C", "server"}, Mode::fullScreen, false, 0, {"server"}},
        {{"--help"}, Mode::help, false, 0, {}},
        {{"-h"}, Mode::help, false, 0, {}},
        // The help wherever it stands, whatever else the line holds.
        {{"-h", "-C", "d"}, Mode::help, false, 0, {}},
        {{"-C", "d", "--help"}, Mode::help, false, 0, {}},
        {{"--stats", "--list", "--help"}, Mode::help, false, 0, {}},
        {{"--version", "-h"}, Mode::help, false, 0, {}},
        {{"--bogus", "-h"}, Mode::help, false, 0, {}},
        {{"extra", "--help"}, Mode::help, false, 0, {}},
        {{"-hx"}, Mode::help, false, 0, {}},
        {{"-xh"}, Mode::help, false, 0, {}},
        {{"--he"}, Mode::help, false, 0, {}},
        {{"--version"}, Mode::version, false, 0, {}},
        {{"--stats"}, Mode::stats, false, 0, {}},
        {{"--stats", "--json"}, Mode::stats, true, 0, {}},
        {{"--json", "--stats"}, Mode::stats, true, 0, {}},
        {{"--survey", "--json"}, Mode::survey, true, 0, {}},
        {{"--list"}, Mode::list, false, 0, {}},
        {{"-C", "/srv/bbs", "--list", "--json"}, Mode::list, true, 0, {"/srv/bbs"}},
        {{"--list", "-C", "later"}, Mode::list, false, 0, {"later"}},
        {{"-Cone", "-C", "two", "--stats"}, Mode::stats, false, 0, {"one", "two"}},
        {{"-C", "--stats"}, Mode::fullScreen, false, 0, {"--stats"}},
        {{"--show", "1"}, Mode::show, false, 1, {}},
        {{"--show=42", "--json"}, Mode::show, true, 42, {}},
        {{"--show", "007"}, Mode::show, false, 7, {}},
        {{"--show", "0"}, Mode::show, false, 0, {}},
        {{"--show", "#13708"}, Mode::show, false, 13708, {}},
        // A value that looks like the help is the value.
        {{"-C", "-h", "--stats"}, Mode::stats, false, 0, {"-h"}},
        {{"--list", "--to", "--help"}, Mode::list, false, 0, {}, false, false, false, true},
        {{"--show", "99999999999999999999999"}, Mode::show, false, beyondAnyDirectory, {}},
        {{"--stats", "--"}, Mode::stats, false, 0, {}},
        // --follow is the list followed, with or without --list; --new and --openmetrics are forms.
        {{"--follow"}, Mode::list, false, 0, {}, true},
        {{"--list", "--follow"}, Mode::list, false, 0, {}, true},
        {{"--follow", "--list", "--json"}, Mode::list, true, 0, {}, true},
        {{"--follow", "--new", "--json"}, Mode::list, true, 0, {}, true, true},
        {{"--new", "--follow"}, Mode::list, false, 0, {}, true, true},
        {{"--stats", "--openmetrics"}, Mode::stats, false, 0, {}, false, false, true},
        {{"--openmetrics", "--stats"}, Mode::stats, false, 0, {}, false, false, true},
        // The filters go with every form of the list and of the totals, the followed list too.
        {{"--follow", "--json", "--new", "--to", "SYSOP"},
         Mode::list,
         true,
         0,
         {},
         true,
         true,
         false,
         true},
        {{"--to=SYSOP", "--follow"}, Mode::list, false, 0, {}, true, false, false, true},
        {{"--stats", "--openmetrics", "--status", "N"},
         Mode::stats,
         false,
         0,
         {},
         false,
         false,
         true,
         true},
        {{"--list", "--number", "5-"}, Mode::list, false, 0, {}, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.arguments));
        const ParsedArguments parsed = parse(c.arguments);
        // An empty problem is what marks a line as accepted. A refusal fails here with its text
        // shown, and the checks below still run because EXPECT does not leave the test.
        EXPECT_EQ(parsed.problem, "");
        EXPECT_EQ(parsed.invocation.mode, c.mode);
        EXPECT_EQ(parsed.invocation.json, c.json);
        EXPECT_EQ(parsed.invocation.position, c.position);
        EXPECT_EQ(parsed.invocation.directories, c.directories);
        EXPECT_EQ(parsed.invocation.follow, c.follow);
        EXPECT_EQ(parsed.invocation.onlyNew, c.onlyNew);
        EXPECT_EQ(parsed.invocation.openMetrics, c.openMetrics);
        EXPECT_EQ(anyFilter(parsed.invocation.filter), c.filtered);
    }
}

// The whole text is compared, so a change of wording in the parser has to be made here too. Rows
// with two faults settle which one is reported: "--show 1 --show x" names the bad value x, not the
// repeated option.
TEST(ParseArguments, EachProblemIsNamed) {
    const struct {
        std::vector<std::string> arguments;
        // Backslashes are doubled where the escape itself is the expected text. The valid é passes
        // unchanged, while the control code C2 85 and the cut-off sequence E2 82 come out as \x
        // text. That argument's literal is split before "caf" because c, a and f are hex digits
        // and would otherwise be read as part of the \x85 escape.
        std::string problem;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-C", "d", "-x"}, "unknown option '-x'"},
        {{"--HELP"}, "unknown option '--HELP'"},
        // An abbreviation of more than one option names them all.
        {{"--s"},
         "option '--s' is ambiguous: --stats, --survey, --show, --sort, --status, --since"},
        {{"--st"}, "option '--st' is ambiguous: --stats, --status"},
        {{"--st=x"}, "option '--st=x' is ambiguous: --stats, --status"},
        // What was typed is echoed with its control codes and stray bytes shown, never sent.
        {{"--x\x1b[2J"}, "unknown option '--x\\x1B[2J'"},
        {{"--show", "\xff\x07"},
         "option '--show' needs a position N or a message number #N, not '\\xFF\\x07'"},
        {{"\xc2\x85"
          "caf\xc3\xa9\xe2\x82"},
         "unexpected argument '\\xC2\\x85caf\xc3\xa9\\xE2\\x82'"},
        // A date range that ends before it starts, whichever comes first.
        {{"--list", "--until", "2026-12-01", "--since", "2026-12-02"},
         "options '--since' and '--until' run backwards: '2026-12-02' is after '2026-12-01'"},
        {{"--stats", "--since", "2026-12-24T12:01", "--until", "2026-12-24T12:00"},
         "options '--since' and '--until' run backwards: '2026-12-24T12:01' is after "
         "'2026-12-24T12:00'"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"--list=all"}, "option '--list' takes no value"},
        {{""}, "unexpected argument ''"},
        {{"dirmes.sys"}, "unexpected argument 'dirmes.sys'"},
        {{"--stats", "extra"}, "unexpected argument 'extra'"},
        {{"--stats", "--", "--list"}, "unexpected argument '--list'"},
        {{"-C"}, "option '-C' needs a directory"},
        {{"--show"}, "option '--show' needs a position N or a message number #N"},
        {{"--show", "x"}, "option '--show' needs a position N or a message number #N, not 'x'"},
        {{"--show", "-1"}, "option '--show' needs a position N or a message number #N, not '-1'"},
        {{"--show", "+1"}, "option '--show' needs a position N or a message number #N, not '+1'"},
        {{"--show", "1.5"}, "option '--show' needs a position N or a message number #N, not '1.5'"},
        {{"--show", ""}, "option '--show' needs a position N or a message number #N, not ''"},
        {{"--show", "#"}, "option '--show' needs a position N or a message number #N, not '#'"},
        {{"--show", "##1"}, "option '--show' needs a position N or a message number #N, not '##1'"},
        {{"--stats", "--list"}, "options '--stats' and '--list' do not go together"},
        {{"--show", "3", "--survey"}, "options '--show' and '--survey' do not go together"},
        {{"--list", "--list"}, "option '--list' given twice"},
        {{"--stats", "--json", "--stats"}, "option '--stats' given twice"},
        {{"--survey", "--survey"}, "option '--survey' given twice"},
        {{"--show", "1", "--show", "2"}, "option '--show' given twice"},
        {{"--show", "1", "--show", "x"},
         "option '--show' needs a position N or a message number #N, not 'x'"},
        {{"--version", "--version"}, "option '--version' given twice"},
        {{"--version", "--json"}, "option '--version' goes with no other argument"},
        {{"--stats", "--version"}, "options '--stats' and '--version' do not go together"},
        {{"--json"},
         "option '--json' needs --stats, --survey, --list, --show, --count-by or --follow"},
        {{"-C", "d", "--json"},
         "option '--json' needs --stats, --survey, --list, --show, --count-by or --follow"},
        {{"--follow", "--stats"}, "options '--follow' and '--stats' do not go together"},
        {{"--show", "2", "--follow"}, "options '--show' and '--follow' do not go together"},
        {{"--follow", "--follow"}, "option '--follow' given twice"},
        {{"--list", "--new"}, "option '--new' needs --follow"},
        {{"--new"}, "option '--new' needs --follow"},
        {{"--openmetrics"}, "option '--openmetrics' needs --stats"},
        {{"--list", "--openmetrics"}, "option '--openmetrics' needs --stats"},
        {{"--stats", "--openmetrics", "--json"},
         "options '--json' and '--openmetrics' do not go together"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.arguments));
        // Just the problem is compared; what the invocation holds after a refusal is left open.
        EXPECT_EQ(parse(c.arguments).problem, c.problem);
    }
}

// A parse after a refusal starts afresh.
TEST(ParseArguments, AgainAfterARefusal) {
    EXPECT_NE(parse({"--stats", "--list"}).problem, "");
    // A mode remembered from the refused line would turn this --list into a conflict or a repeat,
    // and the problem would not be empty.
    const ParsedArguments parsed = parse({"--list"});
    EXPECT_EQ(parsed.problem, "");
    EXPECT_EQ(parsed.invocation.mode, Mode::list);
}

// Each -C goes on from where the one before it led, as with make and git.
TEST(EnterDirectories, RelativeAndAbsoluteInTurn) {
    // Must come before the directories are made: it moves the process into the scratch directory,
    // which is where the relative names below then land.
    testing::ScratchDirectory scratch;
    fs::create_directories("a/b/c");
    fs::create_directories("x");
    // Read back from the system instead of taken from scratch, so that it is spelled as later
    // current_path() results are, even if the scratch path leads through a symbolic link.
    const fs::path root = fs::current_path();
    const struct {
        std::vector<std::string> directories;
        // Where the process must stand after the last directory. From "a/b", ".." leads to root/a,
        // and an absolute second entry drops the first: "a" and then root/x ends in root/x, not
        // below a.
        fs::path reached;
    } cases[] = {
        {{}, root},
        {{"a"}, root / "a"},
        {{"a", "b/c"}, root / "a/b/c"},
        {{"a/b", ".."}, root / "a"},
        {{"a", (root / "x").string()}, root / "x"},
        {{(root / "a").string(), "b"}, root / "a/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reached.string());
        // enterDirectories moves the whole process, so each row has to start from root again.
        // Without this the row {"a", "b/c"} would start inside a, where the row before it ended,
        // and look for a/a.
        fs::current_path(root);
        EXPECT_EQ(enterDirectories(c.directories), "");
        EXPECT_EQ(fs::current_path(), c.reached);
    }
    // The last row ends in a/b. The process goes back to root before scratch is destroyed.
    fs::current_path(root);
}

// The directory is named as it was typed, not as the path reached: in {"a", "a"} the first is
// entered and the second is then missing inside it, yet the refusal says just 'a'. The reasons are
// the system's own error texts, so "file", which exists but is no directory, gets a different one
// from "missing".
TEST(EnterDirectories, TheFirstThatCannotBeEnteredIsNamedWithItsReason) {
    testing::ScratchDirectory scratch;
    fs::create_directories("a");
    { std::ofstream("file") << "x"; }
    const fs::path root = fs::current_path();
    const struct {
        std::vector<std::string> directories;
        std::string refusal;
    } cases[] = {
        {{"missing"}, "vesk: cannot enter 'missing': No such file or directory"},
        {{"file"}, "vesk: cannot enter 'file': Not a directory"},
        {{""}, "vesk: cannot enter '': No such file or directory"},
        {{"a", "a"}, "vesk: cannot enter 'a': No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        // A refused list may already have entered its earlier directories, so the start is set
        // anew for each row here as well.
        fs::current_path(root);
        EXPECT_EQ(enterDirectories(c.directories), c.refusal);
    }
    fs::current_path(root);
}

}  // namespace
}  // namespace vesk
