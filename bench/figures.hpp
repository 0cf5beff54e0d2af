// The figures of the benchmark: what each repetition measures at each size of directory, beside
// its floor, and the screen texts that mark the end of each phase.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::bench {

enum Figure : std::size_t {
    startUpHeadless,
    analysisHeadless,
    surveyHeadless,
    stepHeadless,
    listJson,
    listText,
    listJsonMemory,
    listTextMemory,
    jumpHeadless,
    searchHeadless,
    listFiltered,
    statsFiltered,
    countByFrom,  // --count-by, each field in the order of the command line's names
    countByFromBbs,
    countByTo,
    countByAt,
    countByType,
    countByStatus,
    countByDay,
    countByMonth,
    trafficHeadless,
    startUpTerminal,
    analysisTerminal,
    surveyTerminal,
    stepTerminal,
    peakMemory,
    sortMemory,
    idleProcessor,
    followReady,
    followChange,
    followLine,
    followMemory,
    figureCount,
};

// One value per repetition, for the program, for its floor (the machine's: the file read in
// blocks) and, for the passes run headless, for the older floor of one pread per record.
struct Samples {
    std::vector<double> program;
    std::vector<double> floor;
    std::vector<double> preadFloor;
};

using SizeSamples = std::array<Samples, figureCount>;

// The program's phases in one run, in seconds; the step is the median of the run's steps.
struct PhaseTimes {
    double startUp = 0;
    double analysis = 0;
    double survey = 0;
    double step = 0;
};

// A jump to a message number and a search for a text that no message has, in the browser: each
// goes through the whole directory.
struct FindTimes {
    double jump = 0;
    double search = 0;
};

// The processors a row runs on: the bench's own affinity mask, processor 0 alone and processors 0
// and 1, as `taskset -c 0` and `taskset -c 0,1` would give them.
inline constexpr std::size_t processorSets = 3;
inline constexpr std::array<std::string_view, processorSets> processorSetNames{"all", "one", "two"};

// A mode measured on every set of processors, each beside the block floor run on the same set:
// a script mode given its arguments (split at blanks), or, with none, the browser's search
// through the whole directory (headless). A limit of 0 is no target.
struct ModeRow {
    std::string_view name;
    std::string_view arguments;
    std::array<double, processorSets> limits;
};

inline constexpr std::array<ModeRow, 11> modeRows{{
    {"--list", "--list", {4, 2.5, 2.5}},
    {"--list --json", "--list --json", {5, 3, 3}},
    {"--list --to SYSOP", "--list --to SYSOP", {2, 0, 0}},
    {"--list, few pass", "--list --from NOBODY*", {2, 0, 0}},
    {"--stats", "--stats", {1.2, 0, 0}},
    {"--stats --json", "--stats --json", {1.2, 0, 0}},
    {"--stats --openmetrics", "--stats --openmetrics", {1.2, 0, 0}},
    {"--stats, filtered",
     "--stats --type B --status NYF --since 2019-06-01 --to [A-W]*",
     {1.2, 0, 0}},
    {"--survey", "--survey", {1.2, 0, 0}},
    {"--count-by from", "--count-by from", {1.2, 0, 0}},
    {"browser find, headless", "", {2, 2, 2}},
}};

using ModeSamples = std::array<std::array<Samples, processorSets>, modeRows.size()>;

double median(std::vector<double> values);

// The fields of --count-by, in the order of their figures from countByFrom on.
inline constexpr std::array<std::string_view, 8> countFields{"from", "from-bbs", "to",  "at",
                                                             "type", "status",   "day", "month"};

// The main screen's menu shows the program waits for a command.
inline constexpr std::string_view mainMenuMark = "[F1] Analyse";
// The prompt of the results panel and of the survey's pages and end.
inline constexpr std::string_view promptMark = "Hit a key to continue";
// The traffic screen's help line.
inline constexpr std::string_view trafficMark = "[PgDn] Next";
// The browser's help line.
inline constexpr std::string_view browserMark = "Msg+1";
// Row 5 of the detail panel for a record, without trailing blanks.
std::string panelHeading(std::int64_t record);
std::string_view withoutTrailingBlanks(std::string_view text);
// A count as the tables show it, a comma between each group of three digits: "5,000,000".
std::string countText(std::int64_t value);

}  // namespace vesk::bench
