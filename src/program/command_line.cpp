/*
 * Turns the argument vector into one Invocation, enters the -C directories and runs the chosen
 * mode. The arguments are scanned twice with getopt_long: first only for a request for help, then
 * to store each option in the Invocation. Problems travel as strings, an empty one meaning
 * success, and the first that is not empty ends the parsing. Rules about combinations wait until
 * the scan is over, so that options can come in any order. Both scans and the take functions share
 * getopt's globals (optind, opterr, optopt, optarg), so parsing is not reentrant and those values
 * must be used before the next getopt_long call.
 */
#include "program/command_line.hpp"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "model/cp437.hpp"
#include "program/follow_mode.hpp"
#include "program/program.hpp"
#include "program/script_modes.hpp"
#include "program/version_text.hpp"
#include "system/error_codes.hpp"
#include "system/process_settings.hpp"
#include "system/run_time_report.hpp"
#include "system/signal_cleanup.hpp"
#include "terminal/open_terminal.hpp"

namespace vesk {

namespace {

// Options, sort keys and count fields are spelled out here by hand, so a new one in the tables
// needs its line added here too.
constexpr const char* usageText =
    "Usage: vesk [-C DIR]\n"
    "       vesk [-C DIR] --stats | --survey | --list | --show N|#N  [--json]\n"
    "       vesk [-C DIR] --stats | --list  [FILTER...] [--json]\n"
    "       vesk [-C DIR] --list --sort KEY [--reverse] [FILTER...] [--json]\n"
    "       vesk [-C DIR] --stats [FILTER...] --openmetrics\n"
    "       vesk [-C DIR] [--list] --follow [--new] [FILTER...] [--json]\n"
    "       vesk [-C DIR] --count-by FIELD [--top N] [FILTER...] [--json]\n"
    "       vesk -h | --help | --version\n"
    "\n"
    "Shows the message directory of a packet-radio BBS server, the file dirmes.sys\n"
    "in the current directory, on an 80x25 colour terminal. The file is only read.\n"
    "With one of the options below it writes what it finds to standard output\n"
    "instead, for scripts and monitoring; no terminal is needed then.\n"
    "\n"
    "  -C DIR     work in DIR (in every mode); more than one: each from the last\n"
    "  --stats    the totals of F1 and the number of messages, as exact integers,\n"
    "             then the count of every type and every status\n"
    "  --survey   the \"To\" texts of F2, each once, exactly, in byte order (LC_ALL=C)\n"
    "  --list     every message on a line: position, type, status, number, size,\n"
    "             date (ISO 8601, UTC), from, from BBS, @ BBS, to, BID, title\n"
    "  --show N   the message at position N (1 is the first in the file, as the\n"
    "             browser steps), a field a line; --show '#N': the first message\n"
    "             whose number is N, as the browser's 0-9 finds it\n"
    "  --follow   the list of --list, then a line for each message that is new,\n"
    "             changed or removed, the event first, until stopped\n"
    "  --new      with --follow: no list at the start, only the changes\n"
    "  --sort KEY with --list: the messages by KEY, one of position, number, date,\n"
    "             from, to, at, size; messages that tie keep the file's order\n"
    "  --reverse  with --list: the order the other way round\n"
    "  --count-by FIELD  messages and bytes for each text of the field (from,\n"
    "             from-bbs, to, at, type, status), the largest first, or for each\n"
    "             day or month in date order; then the whole\n"
    "  --top N    with --count-by: only the first N\n"
    "  --json     the same as JSON: one object (--stats, --show), an array\n"
    "             (--survey, --count-by), one object a line (--list, --follow)\n"
    "  --openmetrics  --stats in the OpenMetrics text format, for Prometheus\n"
    "  -h, --help this text, wherever it stands\n"
    "  --version  the version, the licence and the libraries it was built with\n"
    "\n"
    "--list, --stats, --count-by and --follow take only the messages that pass the\n"
    "filters; a field given again takes any of its values (--to SYSOP --to ALL),\n"
    "and the filters on different fields must all hold:\n"
    "  --from PAT  --to PAT  --at PAT  --bid PAT  --title PAT\n"
    "             the field as --list shows it matches the shell wildcard pattern\n"
    "             (* ? [...]), ASCII letters in either case: --to 'WX*'\n"
    "  --type LETTERS  --status LETTERS   any of the letters: --status NY\n"
    "  --number N|N-M|N-|-M               the message number, or a range of them\n"
    "  --since WHEN  --until WHEN         dated from the first second of WHEN, or\n"
    "             up to its last; ISO 8601 in UTC: 2026-12-01 or 2026-12-24T12:00\n"
    "\n"
    "Texts are written as UTF-8, control codes as ^G (or \\u0007 in JSON).\n"
    "\n"
    "Main screen:  F1 statistics   F2 \"To\" field survey   F3 browse messages\n"
    "              F4 the message list   F5 traffic: messages a day or a month and the\n"
    "              busiest senders, distributions and recipients\n"
    "              ? the main screen's keys   ESC end\n"
    "Traffic:      PgDn/PgUp the next page and back, d days, m months, ESC back\n"
    "Browser:      Right/Left one message, Down/Up ten, Home first, End last, ESC back\n"
    "              0-9 go to a message number, / find a text, n N find it again,\n"
    "              ? the browser's keys\n"
    "List:         Up/Down a row, PgUp/PgDn a page, Home, End, 0-9, / n N as in the\n"
    "              browser, Enter reads the message (Left/Right the next in the list),\n"
    "              s the next order, S reversed, f narrow by filters (to ALL status N),\n"
    "              F all messages again, ESC back\n"
    "Prompts:      any key goes on; ESC ends (statistics) or goes back (survey pages)\n"
    "\n"
    "The survey on the screen writes the scratch files tofields and tofields.srt\n"
    "(under the lock tofields.lck) in the current directory and runs the system's\n"
    "sort command on them; --survey sorts by itself and writes no file.\n"
    "\n"
    "Exit status: 0 at a normal end; on a run-time error the error's code:\n"
    "  5 Illegal function call   7 Out of memory        9 Subscript out of range\n"
    "  53 File not found         61 Disk full           62 Input past end of file\n"
    "  67 Too many files         70 Permission denied   75 Path/File access error\n"
    "  1 no usable terminal      2 bad arguments, or a message or DIR not there\n";

// Options with no one-letter form take values past any character.
enum LongOption : int {
    // Must stay the lowest of the long values: refusal() takes optopt >= help to mean a long
    // option and anything lower a letter.
    help = 256,
    version,
    stats,
    survey,
    list,
    show,
    json,
    openMetrics,
    follow,
    onlyNew,
    sort,
    reverse,
    countBy,
    top,
    firstFilter,  // the filters, in the order of FilterField
    // Grows with filterFieldCount, but a new field still needs its own row in longOptions. Ten
    // fields would take the values 270 to 279.
    lastFilter = firstFilter + static_cast<int>(filterFieldCount) - 1,
};

// takeFilter undoes this by subtracting firstFilter, so the two must change together.
constexpr int filterOption(FilterField field) {
    return firstFilter + static_cast<int>(field);
}

// The null flag pointer makes getopt_long return the last member of the row. The row of zeros ends
// the table for getopt_long; loops over the array meet it as well and must test for a null name.
constexpr option longOptions[] = {
    {"help", no_argument, nullptr, help},
    {"version", no_argument, nullptr, version},
    {"stats", no_argument, nullptr, stats},
    {"survey", no_argument, nullptr, survey},
    {"list", no_argument, nullptr, list},
    {"show", required_argument, nullptr, show},
    {"json", no_argument, nullptr, json},
    {"openmetrics", no_argument, nullptr, openMetrics},
    {"follow", no_argument, nullptr, follow},
    {"new", no_argument, nullptr, onlyNew},
    {"sort", required_argument, nullptr, sort},
    {"reverse", no_argument, nullptr, reverse},
    {"count-by", required_argument, nullptr, countBy},
    {"top", required_argument, nullptr, top},
    {"from", required_argument, nullptr, filterOption(FilterField::from)},
    {"to", required_argument, nullptr, filterOption(FilterField::to)},
    {"at", required_argument, nullptr, filterOption(FilterField::at)},
    {"bid", required_argument, nullptr, filterOption(FilterField::bid)},
    {"title", required_argument, nullptr, filterOption(FilterField::title)},
    {"type", required_argument, nullptr, filterOption(FilterField::type)},
    {"status", required_argument, nullptr, filterOption(FilterField::status)},
    {"number", required_argument, nullptr, filterOption(FilterField::number)},
    {"since", required_argument, nullptr, filterOption(FilterField::since)},
    {"until", required_argument, nullptr, filterOption(FilterField::until)},
    {nullptr, 0, nullptr, 0},
};

// Gives the full name even when the user typed an abbreviation. A value without a row, such as 'h'
// or 'C', gives an empty name.
const char* optionName(int value) {
    for (const option& entry : longOptions) {
        if (entry.name != nullptr && entry.val == value) return entry.name;
    }
    return "";
}

// What the user typed, between quotes, with nothing in it that could act on the terminal.
std::string quoted(const std::string& text) {
    std::string shown(1, '\'');
    shown += shownAsTyped(text);
    shown += '\'';
    return shown;
}

std::string optionText(int option) {
    return "'--" + std::string{optionName(option)} + "'";
}

constexpr const char* showWants = "a position N or a message number #N";

// The long options that a written abbreviation such as "--st" could stand for, when it stands for
// more than one: "--stats, --status"; empty otherwise.
std::string optionsStartingWith(const std::string& written) {
    // Only long options can be abbreviated, so a written letter has no candidates.
    if (!written.starts_with("--")) return "";
    // Drops the dashes and any "=value": in "--st=5" the sign is at 4, so 2 characters are kept,
    // "st". Without a sign find() gives npos, and npos - 2 is still long enough for substr to take
    // all the rest.
    const std::string typed = written.substr(2, written.find('=') - 2);
    std::string candidates;
    int count = 0;
    for (const option& entry : longOptions) {
        if (entry.name == nullptr || !std::string_view{entry.name}.starts_with(typed)) continue;
        candidates += (count++ == 0 ? "--" : ", --") + std::string{entry.name};
    }
    // A single match is not ambiguous, so it is not offered as a choice.
    return count > 1 ? candidates : "";
}

// What getopt_long refused, named as the user wrote it.
std::string refusal(int answer, char** argv) {
    // Used only for long options, which getopt_long has already stepped past. Within a group of
    // letters optind may still stand on the group, and this would be the argument before it; the
    // branches for letters therefore use optopt.
    const std::string written = argv[optind - 1];
    // getopt_long tells a missing value apart from other errors only because shortOptions has a
    // colon right after its "+".
    if (answer == ':') {
        if (optopt == 'C') return "option '-C' needs a directory";
        const std::string needed = optopt == show ? showWants : "a value";
        return "option '--" + std::string{optionName(optopt)} + "' needs " + needed;
    }
    // For a value given to an option that has none, optopt holds that option's number: "--json=1"
    // leaves 262. A refused letter stays below 256.
    if (optopt >= help) return "option '--" + std::string{optionName(optopt)} + "' takes no value";
    // Zero marks a long option that is unknown or ambiguous, which getopt_long cannot name; the
    // written text has to serve instead.
    if (optopt != 0)
        return "unknown option " + quoted(std::string{"-"} + static_cast<char>(optopt));
    const std::string candidates = optionsStartingWith(written);
    if (!candidates.empty()) return "option " + quoted(written) + " is ambiguous: " + candidates;
    return "unknown option " + quoted(written);
}

// A position is a plain decimal number; one too large for any directory is outside it all the same.
bool readPosition(const char* text, std::int64_t& position) {
    const char* end = text + std::strlen(text);
    // Checked before the conversion because from_chars would accept a leading minus sign and would
    // stop without an error inside "12x". An empty text is refused here too.
    if (text == end ||
        std::find_if_not(text, end, [](char c) { return c >= '0' && c <= '9'; }) != end) {
        return false;
    }
    const auto [stop, error] = std::from_chars(text, end, position);
    // from_chars leaves the result untouched on overflow, so the limit is stored by hand:
    // 99999999999999999999 becomes 9223372036854775807 and counts as read.
    if (error == std::errc::result_out_of_range)
        position = std::numeric_limits<std::int64_t>::max();
    return stop == end || error == std::errc::result_out_of_range;
}

// The modes that accept --json. --follow needs no entry of its own, since it runs as Mode::list.
bool isScriptMode(Mode mode) {
    return mode == Mode::stats || mode == Mode::survey || mode == Mode::list ||
           mode == Mode::show || mode == Mode::countBy;
}

// fullScreen doubles as "no mode chosen yet", so the first mode option is stored and a second one
// refused. "--stats --list" finds Mode::stats already set and names both options, the first from
// modeOption.
std::string chooseMode(Invocation& invocation, Mode mode, int option) {
    if (invocation.mode == mode && invocation.modeOption == option)
        return "option " + optionText(option) + " given twice";
    if (invocation.mode != Mode::fullScreen) {
        return "options " + optionText(invocation.modeOption) + " and " + optionText(option) +
               " do not go together";
    }
    invocation.mode = mode;
    invocation.modeOption = option;
    return "";
}

// N, the position, or #N, the first message of that number.
std::string takeShow(Invocation& invocation, const char* value) {
    // For "#12" the digits start one character later. "#" alone leaves an empty text, which
    // readPosition refuses; an empty value has its terminating null here and is refused the same
    // way.
    invocation.byNumber = value[0] == '#';
    if (!readPosition(value + (invocation.byNumber ? 1 : 0), invocation.position)) {
        return "option '--show' needs " + std::string{showWants} + ", not " + quoted(value);
    }
    // Keeps the "#", unlike position, so that runShow gets the text as typed.
    invocation.positionText = value;
    return chooseMode(invocation, Mode::show, show);
}

std::string takeFilter(Invocation& invocation, int option) {
    const auto field = static_cast<FilterField>(option - firstFilter);
    // optarg still belongs to this option, as getopt_long has not been called since it returned
    // it.
    const std::string problem = addFilter(invocation.filter, field, optarg);
    if (problem.empty()) return "";
    return "option '--" + std::string{optionName(option)} + "': " + problem;
}

// Built from orderNames, so the refusal follows that table when a key is added.
std::string orderKeyList() {
    std::string names;
    for (const OrderName& entry : orderNames) {
        names += (names.empty() ? "" : ", ") + std::string{entry.name};
    }
    return names;
}

std::string takeSort(Invocation& invocation) {
    // Tests sortGiven and not sorted, because --reverse sets sorted as well: "--reverse --sort
    // date" is accepted. Only the key is stored below, which leaves a reversal given earlier in
    // place.
    if (invocation.sortGiven) return "option '--sort' given twice";
    const std::optional<OrderKey> key = orderKeyNamed(optarg);
    if (!key) return "option '--sort' wants one of " + orderKeyList() + ", not " + quoted(optarg);
    invocation.order.key = *key;
    invocation.sorted = invocation.sortGiven = true;
    return "";
}

std::string takeCountField(Invocation& invocation, int option) {
    const std::optional<CountField> field = countFieldNamed(optarg);
    if (!field) {
        // These names are a literal, unlike those of --sort, and have to be kept in step with what
        // countFieldNamed accepts.
        return "option '--count-by' takes from, from-bbs, to, at, type, status, day or month, "
               "not " +
               quoted(optarg);
    }
    // Stored even if chooseMode then refuses the option; that does no harm, as an Invocation with
    // a problem is not run.
    invocation.countField = *field;
    return chooseMode(invocation, Mode::countBy, option);
}

std::string takeTop(Invocation& invocation) {
    std::int64_t count = 0;
    // Zero is refused because a top of 0 means "all groups" in the Invocation, and checkTogether
    // reads it as "not given". When --top is repeated, the last value holds.
    if (!readPosition(optarg, count) || count == 0) {
        return "option '--top' needs a whole number of at least 1, not " + quoted(optarg);
    }
    invocation.top = static_cast<std::size_t>(count);
    return "";
}

// Stores one option that getopt_long accepted and returns the refusal, or an empty text. Rules
// that depend on other options belong in checkTogether, except for clashes between modes, which
// chooseMode finds at once.
std::string takeOption(Invocation& invocation, int option) {
    // The filters are a range of values, not single case labels, so they are sorted out before the
    // switch.
    if (option >= firstFilter && option <= lastFilter) return takeFilter(invocation, option);
    switch (option) {
        case 'C':
            // Only collected here; no directory is entered until all the arguments have been
            // accepted.
            invocation.directories.emplace_back(optarg);
            return "";
        case json:
            invocation.json = true;
            return "";
        case openMetrics:
            invocation.openMetrics = true;
            return "";
        case onlyNew:
            invocation.onlyNew = true;
            return "";
        case sort:
            return takeSort(invocation);
        case reverse:
            if (invocation.order.reversed) return "option '--reverse' given twice";
            invocation.order.reversed = true;
            // Without --sort the list is still ordered, by the key that ListOrder has by default.
            invocation.sorted = true;
            return "";
        case countBy:
            return takeCountField(invocation, option);
        case top:
            return takeTop(invocation);
        case follow:
            if (invocation.follow) return "option '--follow' given twice";
            invocation.follow = true;
            // After --list the mode is already set and chooseMode would refuse a second mode
            // option. For the opposite order, "--follow --list", the default case below makes the
            // matching exception.
            if (invocation.mode == Mode::list) return "";
            return chooseMode(invocation, Mode::list, option);
        case show:
            return takeShow(invocation, optarg);
        case 'h':
        case help:
            // Passes help for -h too, since optionName has no row for the letter.
            return chooseMode(invocation, Mode::help, help);
        case version:
            return chooseMode(invocation, Mode::version, option);
        case stats:
            return chooseMode(invocation, Mode::stats, option);
        case survey:
            return chooseMode(invocation, Mode::survey, option);
        // Only --list is left for this label; a new long option without a case of its own would be
        // taken for it.
        default:
            if (invocation.follow && invocation.mode == Mode::list) return "";
            return chooseMode(invocation, Mode::list, option);
    }
}

// Goes through the fields in the order of FilterField, so the refusal names the first in that
// order, which need not be the first typed.
std::string firstFilterGiven(const MessageFilter& filter) {
    for (std::size_t i = 0; i < filterFieldCount; ++i) {
        if (filter.given[i]) return optionName(firstFilter + static_cast<int>(i));
    }
    return "";
}

// What the whole set of options may not be, once each of them was good.
std::string checkTogether(const Invocation& invocation, int argc) {
    // Two counts the program name and --version itself; "vesk --json --version" has three and is
    // refused.
    if (invocation.mode == Mode::version && argc != 2) {
        return "option '--version' goes with no other argument";
    }
    if (invocation.json && !isScriptMode(invocation.mode)) {
        return "option '--json' needs --stats, --survey, --list, --show, --count-by or --follow";
    }
    if (invocation.openMetrics && invocation.mode != Mode::stats) {
        return "option '--openmetrics' needs --stats";
    }
    if (invocation.openMetrics && invocation.json) {
        return "options '--json' and '--openmetrics' do not go together";
    }
    if (invocation.onlyNew && !invocation.follow) return "option '--new' needs --follow";
    // --follow also runs as Mode::list, so the mode alone does not rule it out.
    if (invocation.sorted && (invocation.mode != Mode::list || invocation.follow)) {
        // With both options given, --sort is the one named.
        return std::string{"option '--"} + (invocation.sortGiven ? "sort" : "reverse") +
               "' needs --list, without --follow";
    }
    if (invocation.top != 0 && invocation.mode != Mode::countBy) {
        return "option '--top' needs --count-by";
    }
    // --follow is covered by Mode::list. In other modes a filter is refused, so that nobody takes
    // an unfiltered answer for a filtered one.
    const bool filtered = invocation.mode == Mode::list || invocation.mode == Mode::stats ||
                          invocation.mode == Mode::countBy;
    if (anyFilter(invocation.filter) && !filtered) {
        return "option '--" + firstFilterGiven(invocation.filter) +
               "' needs --list, --stats, --count-by or --follow";
    }
    // Comes last, so the filters are compared with each other only in a mode that uses them.
    return filtersTogether(invocation.filter);
}

int fullScreen() {
    // Declared outside the try block so that the console outlives an exception from runProgram and
    // can still be released below.
    std::unique_ptr<Console> console;
    ProgramEnd end;
    try {
        console = openTerminal();
        // The status that the usage text gives for "no usable terminal".
        if (!console) return 1;
        end = runProgram(*console);
    } catch (...) {
        // Called inside the handler, while the exception is still the current one.
        end = endOfCaughtException();
    }
    // Null when openTerminal itself threw. The release comes before finishReport, so that the
    // report is not made while the console still holds the terminal.
    if (console) console->release();
    finishReport(end.report);
    return end.status;
}

// checkTogether has already refused --json with --openmetrics, so the order of the two tests
// decides nothing.
StatsForm statsForm(const Invocation& invocation) {
    if (invocation.openMetrics) return StatsForm::openMetrics;
    return invocation.json ? StatsForm::json : StatsForm::text;
}

int runMode(const Invocation& invocation) {
    // The one owner of the ending signals takes them before any mode, the terminal's included.
    const SignalCleanup cleanup;
    switch (invocation.mode) {
        case Mode::help:
            return runText(usageText);
        case Mode::version:
            return runText(versionText());
        case Mode::stats:
            return runStats(statsForm(invocation), invocation.filter);
        case Mode::survey:
            return runSurvey(invocation.json);
        case Mode::list:
            if (invocation.follow) {
                return runFollow({invocation.json, invocation.onlyNew, invocation.filter});
            }
            // Without --sort or --reverse no order is passed at all, which runList can tell from
            // an order that happens to be the default one.
            return runList(invocation.json, invocation.filter,
                           invocation.sorted ? std::optional{invocation.order} : std::nullopt);
        case Mode::show:
            return runShow({invocation.position, invocation.byNumber}, invocation.positionText,
                           invocation.json);
        case Mode::countBy:
            return runCountBy({invocation.countField, invocation.top, invocation.json},
                              invocation.filter);
        // The switch has no default label, so that a compiler which checks enum switches can point
        // out a Mode without a case. Such a mode would fall through to the full screen.
        case Mode::fullScreen:
            break;
    }
    return fullScreen();
}

// "+" stops the scan at the first argument that is no option, the colon after it has a missing
// value reported as ':', and "C:" takes a value while "h" does not. helpAsked cuts off the first
// character, so the "+" must stay in front.
constexpr const char* shortOptions = "+:hC:";

// -h or --help anywhere among the options asks for the help, whatever else is there, as the GNU
// tools have it. A value is no option: the directory of "-C -h" is "-h".
bool helpAsked(int argc, char** argv) {
    // Zero rather than one makes glibc start over and read the leading "+" or "-" of the option
    // string again, which differs between the two scans.
    optind = 0;
    opterr = 0;
    // "-" hands each argument that is no option back in turn, so the scan goes on past it.
    const std::string every = std::string{"-"} + (shortOptions + 1);
    for (;;) {
        const int answer = getopt_long(argc, argv, every.c_str(), longOptions, nullptr);
        // A "--" ends the scan as well, so a --help after it is not a request for help.
        if (answer == -1) return false;
        // All other answers are passed over, errors included: "--bogus --help" shows the help
        // instead of a refusal.
        if (answer == 'h' || answer == help) return true;
    }
}

}  // namespace

ParsedArguments parseArguments(int argc, char** argv) {
    ParsedArguments parsed;
    if (helpAsked(argc, argv)) {
        // Nothing but the mode is set, so the help appears even if a -C directory does not exist
        // or other options clash.
        parsed.invocation.mode = Mode::help;
        return parsed;
    }
    optind = 0;  // a fresh scan, also when called again
    opterr = 0;  // the refusal is said here, in one line
    for (;;) {
        const int answer = getopt_long(argc, argv, shortOptions, longOptions, nullptr);
        if (answer == -1) break;
        // The two error answers go to refusal() while optopt and optind still describe them; any
        // other answer is an option with its value in optarg.
        parsed.problem = answer == '?' || answer == ':' ? refusal(answer, argv)
                                                        : takeOption(parsed.invocation, answer);
        if (!parsed.problem.empty()) return parsed;
    }
    // The "+" made the scan stop at the first plain argument: "vesk --list extra" leaves optind at
    // 2 with argc 3, and "extra" is refused.
    if (optind < argc) {
        parsed.problem = "unexpected argument " + quoted(argv[optind]);
        return parsed;
    }
    parsed.problem = checkTogether(parsed.invocation, argc);
    return parsed;
}

std::string enterDirectories(const std::vector<std::string>& directories) {
    for (const std::string& directory : directories) {
        // A relative directory counts from the one entered before it: "-C a -C b" ends in a/b.
        // After a failure the earlier changes stay in force, so the caller must not go on to run a
        // mode.
        if (const int error = enterDirectory(directory); error != 0) {
            return "vesk: cannot enter " + quoted(directory) + ": " + std::strerror(error);
        }
    }
    return "";
}

int runCommandLine(int argc, char** argv) {
    // An ignored SIGCHLD is inherited through exec and keeps a parent from collecting the exit
    // status of its children, such as the sort command that the survey on the screen runs.
    if (const int error = takeChildSignalDefault(); error != 0) {
        std::fprintf(stderr, "vesk: SIGCHLD: %s\n", std::strerror(error));
        return illegalFunctionCall;
    }
    // By default SIGXFSZ ends the process when a write passes the file size limit; when it is
    // ignored, the write fails with EFBIG and can be handled as an error.
    ignoreFileSizeSignal();
    const ParsedArguments parsed = parseArguments(argc, argv);
    if (!parsed.problem.empty()) {
        std::fprintf(stderr, "vesk: %s; see 'vesk --help'\n", parsed.problem.c_str());
        return 2;
    }
    // Entered after parsing, so refused arguments leave the working directory alone, and before
    // runMode, because the modes look for their files in the current directory.
    const std::string refused = enterDirectories(parsed.invocation.directories);
    if (!refused.empty()) {
        // The text from enterDirectories already begins with "vesk: ", unlike a parsing problem,
        // which gets it when printed.
        std::fprintf(stderr, "%s\n", refused.c_str());
        return 2;
    }
    return runMode(parsed.invocation);
}

}  // namespace vesk
