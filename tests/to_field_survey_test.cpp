// The F2 survey on the headless console, with the system's own sort unless a test puts a fake one
// first on the PATH. Expected lists come from running that same sort over the texts the test wrote.
#include "views/to_field_survey.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "analysis/survey_files.hpp"
#include "analysis/survey_texts.hpp"
#include "bulletins.hpp"
#include "directory/record_counter.hpp"
#include "model/number_text.hpp"
#include "program/program.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "system/error_codes.hpp"
#include "system/process_settings.hpp"
#include "system/run_time_report.hpp"
#include "views/status_bar.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::bulletinsTo;
using testing::fileBytes;
using testing::functionKey;
using testing::mainMenu;
using testing::runScript;
using testing::ScratchDirectory;

constexpr int listTop = 7;
constexpr int countRow = 22;
constexpr std::size_t perPage = 50;

// Distinct texts of two to four characters, in no particular order.
std::vector<std::string> distinctTexts(int count, char first = 'A') {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        texts.push_back(static_cast<char>(first + (i * 7) % 26) + std::to_string(i));
    }
    return texts;
}

std::string crlfLines(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const std::string& text : texts) bytes += text + "\r\n";
    return bytes;
}

// The lines as the system's sort puts them, run the way the survey runs it.
std::vector<std::string> systemSorted(const std::vector<std::string>& texts) {
    std::ofstream("expected.in", std::ios::binary) << crlfLines(texts);
    EXPECT_EQ(std::system("sort < expected.in > expected.out"), 0);
    std::vector<std::string> lines;
    std::istringstream sorted(fileBytes("expected.out"));
    for (std::string line; std::getline(sorted, line);)
        lines.push_back(line.substr(0, line.size() - 1));
    fs::remove("expected.in");
    fs::remove("expected.out");
    return lines;
}

// What the survey must list: each different non-empty text once, in the sort's order.
std::vector<std::string> expectedListing(const std::vector<std::string>& collected) {
    std::set<std::string> different(collected.begin(), collected.end());
    different.erase("");
    return systemSorted({different.begin(), different.end()});
}

// Each text once where it differs from the one before it, empty ones left out, as listed.
std::vector<std::string> expectedDistinct(const std::vector<std::string>& sorted) {
    std::vector<std::string> listed;
    std::string previous;
    for (const std::string& text : sorted) {
        if (text != previous) listed.push_back(text);
        previous = text;
    }
    return listed;
}

std::string countLine(std::size_t count) {
    return "Found" + numberText(static_cast<float>(count)) + " different fields in current use.";
}

std::string promptRow() {
    return std::string(3, ' ') + std::string(continuePrompt) + std::string(5, ' ');
}

void expectColours(const TextScreen& screen, int row, int column, std::size_t length,
                   Colour foreground) {
    for (int c = column; c < column + static_cast<int>(length); ++c) {
        EXPECT_EQ(cellAt(screen, row, c).foreground, foreground)
            << "row " << row << " column " << c;
        EXPECT_EQ(cellAt(screen, row, c).background, black) << "row " << row << " column " << c;
    }
}

// Rows 4 to 23 of one page: the texts five to a row from row 7 in the print zones, and the count
// line on row 22 once the list has ended.
void expectPage(const TextScreen& screen, const std::vector<std::string>& texts,
                std::optional<std::size_t> count) {
    std::vector<std::string> rows(screenRows + 1, std::string(screenColumns, ' '));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int row = listTop + static_cast<int>(i / 5);
        const int column = 1 + 14 * static_cast<int>(i % 5);
        rows[static_cast<std::size_t>(row)].replace(static_cast<std::size_t>(column - 1),
                                                    texts[i].size(), texts[i]);
        expectColours(screen, row, column, texts[i].size(), brightWhite);
    }
    if (count) {
        const std::string line = countLine(*count);
        rows[countRow].replace(0, line.size(), line);
        expectColours(screen, countRow, 1, line.size(), yellow);
    }
    for (int row = 4; row <= 23; ++row) {
        EXPECT_EQ(rowText(screen, row), rows[static_cast<std::size_t>(row)]) << "row " << row;
    }
    EXPECT_EQ(rowText(screen, statusRow), promptRow());
}

void expectMainScreen(const TextScreen& screen) {
    EXPECT_EQ(rowText(screen, statusRow).substr(8, mainMenu.size()), mainMenu);
}

// The survey run from the main screen with enough keys for every prompt; the listing is checked
// page by page.
void expectListed(const std::vector<std::string>& listing) {
    const std::size_t prompts = listing.size() / perPage;
    std::vector<std::string> keys{functionKey(2)};
    keys.insert(keys.end(), prompts + 1, key('x'));
    HeadlessConsole console(keys);
    EXPECT_FALSE(runScript(console).ended);
    const auto& frames = console.frames();
    ASSERT_EQ(frames.size(), prompts + 3);
    for (std::size_t page = 0; page <= prompts; ++page) {
        SCOPED_TRACE(::testing::Message() << "page " << page + 1);
        const auto from = listing.begin() + static_cast<std::ptrdiff_t>(page * perPage);
        const auto to =
            page < prompts ? from + static_cast<std::ptrdiff_t>(perPage) : listing.end();
        const bool last = page == prompts;
        expectPage(frames[page + 1], {from, to},
                   last ? std::optional{listing.size()} : std::nullopt);
    }
    expectMainScreen(frames.back());
    EXPECT_FALSE(fs::exists(surveyFileName));
    EXPECT_FALSE(fs::exists(sortedFileName));
}

void expectSurveyListing(const std::vector<std::string>& collected) {
    expectListed(expectedListing(collected));
}

TEST(SurveyListing, EmptyDirectoryFindsNothing) {
    ScratchDirectory scratch;
    std::ofstream("dirmes.sys");
    expectSurveyListing({});
}

TEST(SurveyListing, FiftyToAPageEachTextOnce) {
    struct Case {
        int different;
        int copies;  // of each text, spread over the directory
    };
    // The last case writes scratch files larger than the survey's buffers.
    const Case cases[] = {{3, 3}, {50, 1}, {51, 2}, {300, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.different << " texts, " << c.copies << " copies");
        ScratchDirectory scratch;
        const std::vector<std::string> texts = distinctTexts(c.different);
        std::vector<std::string> collected;
        for (int copy = 0; copy < c.copies; ++copy) {
            collected.insert(collected.end(), texts.begin(), texts.end());
        }
        samples::writeDirectory("dirmes.sys", bulletinsTo(collected));
        expectSurveyListing(collected);
    }
}

// Texts whose order depends on the locale, each more than once and far apart, among texts enough
// for several pages.
std::vector<std::string> repeatedTexts() {
    const std::vector<std::string> tricky{"ab",       "AB",   "a-b",    "Aa",     "_x",   "B",
                                          "b",        "x1",   "X1",     "1x",     "a b",  "",
                                          "\xC3\xA9", "\xE9", "ABCDEF", "ABCDEG", "ABCDE"};
    const std::vector<std::string> many = distinctTexts(70);
    std::vector<std::string> texts;
    for (int copy = 0; copy < 3; ++copy) {
        texts.insert(texts.end(), tricky.rbegin(), tricky.rend());
        texts.insert(texts.end(), many.begin() + copy * 20, many.end());
    }
    return texts;
}

// The list as it came of sorting every collected line, copies included, and printing each line
// that differs from the one before it, starting from the empty text. (Where a locale sorts the
// empty line after another, it is printed as a blank entry.)
std::vector<std::string> listingOfEveryLine(const std::vector<std::string>& collected) {
    return expectedDistinct(systemSorted(collected));
}

// en_US.UTF-8 compiled into the scratch directory when the system has the locale sources.
bool makeEnglishLocale() {
    fs::create_directory("locales");
    return std::system("localedef -i en_US -f UTF-8 locales/en_US.UTF-8 >/dev/null 2>&1") == 0;
}

// Sort sees each different text once; what the operator sees is what sorting every copy gave,
// in every locale, because equal lines are neighbours in any order sort makes.
TEST(SurveyListing, SortingEachTextOnceListsWhatSortingEveryCopyListed) {
    ScratchDirectory scratch;
    const std::vector<std::string> collected = repeatedTexts();
    samples::writeDirectory("dirmes.sys", bulletinsTo(collected));
    std::vector<std::string> locales{"C", "C.UTF-8"};
    if (makeEnglishLocale()) {
        ::setenv("LOCPATH", (fs::current_path() / "locales").c_str(), 1);
        locales.push_back("en_US.UTF-8");
    }
    std::vector<std::vector<std::string>> listings;
    for (const std::string& locale : locales) {
        SCOPED_TRACE(locale);
        ::setenv("LC_ALL", locale.c_str(), 1);
        const std::vector<std::string> listing = listingOfEveryLine(collected);
        expectListed(listing);
        listings.push_back(listing);
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LOCPATH");
    if (locales.size() < 3) GTEST_SKIP() << "no en_US.UTF-8: C and C.UTF-8 order these alike";
    EXPECT_NE(listings.front(), listings.back()) << "the locales order the texts alike";
}

// "tofields" holds each different text once, where it first appears; texts are compared byte for
// byte, so that "ab" and "AB", or the two spellings of an accented letter, stay apart.
TEST(SurveyScratch, EachDifferentTextOnceInTheOrderFound) {
    ScratchDirectory scratch;
    const std::vector<std::string> collected = repeatedTexts();
    samples::writeDirectory("dirmes.sys", bulletinsTo(collected));
    HeadlessConsole console({functionKey(2), escape});
    EXPECT_FALSE(runScript(console).ended);
    std::vector<std::string> firstSeen;
    for (const std::string& text : collected) {
        if (std::find(firstSeen.begin(), firstSeen.end(), text) == firstSeen.end()) {
            firstSeen.push_back(text);
        }
    }
    ASSERT_LT(firstSeen.size(), collected.size());
    EXPECT_EQ(fileBytes(surveyFileName), crlfLines(firstSeen));
    EXPECT_EQ(fileBytes(sortedFileName), crlfLines(systemSorted(firstSeen)));
}

// Each record of a hand-made directory, record 1 included, and the text it must give if collected.
struct FilterCase {
    MessageRecord record{};
    std::optional<std::string> collected;
};

std::vector<FilterCase> filterCases() {
    using samples::message;
    return {
        {message('B', 'N', "HEADER"), "HEADER"},   // record 1 is examined like any other
        {message('B', 'N', "ABCDEFG"), "ABCDEF"},  // no NUL in six bytes; the seventh is never read
        {message('B', 'F', "ABCDEFH"), "ABCDEF"},
        {message('b', 'N', "LOWERB"), std::nullopt},
        {message('B', 'a', "LOWERA"), "LOWERA"},
        {message('B', 'k', "LOWERK"), "LOWERK"},
        {message('B', 'A', "UPPERA"), std::nullopt},
        {message('B', 'K', "UPPERK"), std::nullopt},
        {message('P', 'N', "PRIV"), std::nullopt},
        {message('\0', 'N', "NULTYP"), std::nullopt},
        {message('B', '$', ""), ""},  // an empty line, never listed
        {message('B', 'Y', std::string_view{"AB\0CD", 5}), "AB"},
        {message('B', 'X', "ALL"), "ALL"},
        {message('B', 'X', "ALL"), "ALL"},
        {message('B', '\0', "NULSTA"), "NULSTA"},
    };
}

// The records as they stand in the file, record 1 first, then a qualifying record cut short.
void writeFilterDirectory() {
    std::ofstream file("dirmes.sys", std::ios::binary);
    for (const FilterCase& c : filterCases()) {
        const RecordBuffer bytes = samples::encodeRecord(c.record);
        file.write(bytes.data(), bytes.size());
    }
    const RecordBuffer tail = samples::encodeRecord(samples::message('B', 'N', "TAIL"));
    file.write(tail.data(), recordLength - 1);
}

std::vector<std::string> collectedTexts() {
    std::vector<std::string> texts;
    for (const FilterCase& c : filterCases()) {
        if (c.collected) texts.push_back(*c.collected);
    }
    return texts;
}

TEST(SurveyCollecting, ActiveBulletinsOnlyByTheirFirstSixBytes) {
    ScratchDirectory scratch;
    writeFilterDirectory();
    expectSurveyListing(collectedTexts());
}

// Notes the progress mark at every moment the screen is shown while a notice is up.
struct MarkRecorder : HeadlessConsole {
    using HeadlessConsole::HeadlessConsole;

    std::vector<Cell> reading;
    std::vector<Cell> sorting;

    void present(const TextScreen& screen) override {
        HeadlessConsole::present(screen);
        const std::string bar = rowText(screen, statusRow);
        const Cell& mark = cellAt(screen, statusRow, 30);
        if (mark.character == ' ') return;
        if (bar.starts_with("One moment please, reading...")) reading.push_back(mark);
        if (bar.starts_with("One moment please, sorting...")) sorting.push_back(mark);
    }
};

Cell markFor(float counter) {
    HeadlessConsole console;
    Display display{TextScreen{}, console};
    showProgress(display, counter);
    return cellAt(display.screen, statusRow, 30);
}

TEST(SurveyProgress, MarkFlipsForCollectedRecordsAndDifferentLinesReadBack) {
    ScratchDirectory scratch;
    writeFilterDirectory();
    std::vector<Cell> collecting;
    std::vector<Cell> readingBack;
    std::set<std::string> different;
    const std::vector<FilterCase> cases = filterCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].collected) continue;
        collecting.push_back(markFor(static_cast<float>(i + 1)));
        // One line comes back for each different text.
        if (!different.insert(*cases[i].collected).second) continue;
        readingBack.push_back(markFor(static_cast<float>(readingBack.size() + 1)));
    }
    ASSERT_LT(different.size(), collecting.size()) << "the directory repeats no text";
    MarkRecorder console({functionKey(2), key('x')});
    runScript(console);
    EXPECT_EQ(console.reading, collecting);
    EXPECT_EQ(console.sorting, readingBack);
}

TEST(SurveyEscape, LeavesBothScratchFilesUntilTheNextSurvey) {
    ScratchDirectory scratch;
    // The second directory is smaller: its scratch files must replace the first ones, not overlay
    // them.
    for (const auto& [count, first] : {std::pair{60, 'A'}, std::pair{55, 'K'}}) {
        SCOPED_TRACE(count);
        const std::vector<std::string> texts = distinctTexts(count, first);
        samples::writeDirectory("dirmes.sys", bulletinsTo(texts));
        HeadlessConsole console({functionKey(2), escape});
        EXPECT_FALSE(runScript(console).ended);
        const auto& frames = console.frames();
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(rowText(frames[1], statusRow), promptRow());
        EXPECT_TRUE(frames[2] == frames[0]) << "the main screen, as at start-up";
        EXPECT_EQ(fileBytes(surveyFileName), crlfLines(texts));
        EXPECT_EQ(fileBytes(sortedFileName), crlfLines(systemSorted(texts)));
    }
}

TEST(SurveyRepeat, SecondSurveyShowsTheSameList) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", bulletinsTo(distinctTexts(70)));
    const std::string x = key('x');
    HeadlessConsole console({functionKey(2), x, x, functionKey(2), x, x});
    EXPECT_FALSE(runScript(console).ended);
    const auto& frames = console.frames();
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_TRUE(frames[1] == frames[4]);
    EXPECT_TRUE(frames[2] == frames[5]);
    EXPECT_NE(rowText(frames[2], listTop), std::string(screenColumns, ' '));
}

Program programOn(Console& console) {
    return Program{Display{TextScreen{}, console}, 0};
}

// Messages added after start-up must all be surveyed.
TEST(SurveyGrowth, DirectoryGrownSinceStartUpLosesNothing) {
    ScratchDirectory scratch;
    const std::vector<std::string> before = distinctTexts(2, 'A');
    const std::vector<std::string> added = distinctTexts(60, 'N');
    samples::writeDirectory("dirmes.sys", bulletinsTo(before));
    HeadlessConsole console({key('x'), key('x')});
    Program program = programOn(console);
    startUp(program);
    samples::appendRecords("dirmes.sys", bulletinsTo(added));

    toFieldSurvey(program.display);

    std::vector<std::string> all = before;
    all.insert(all.end(), added.begin(), added.end());
    const std::vector<std::string> sorted = systemSorted(all);
    const auto firstPageEnd = sorted.begin() + static_cast<std::ptrdiff_t>(perPage);
    expectPage(console.frames().at(console.frames().size() - 2), {sorted.begin(), firstPageEnd},
               std::nullopt);
    const auto secondPage = sorted.begin() + static_cast<std::ptrdiff_t>(perPage);
    expectPage(console.frames().back(), {secondPage, sorted.end()}, sorted.size());
}

// A record counter in single precision stops counting one by one past 16,777,216.
TEST(SurveyGrowth, DirectoryGrownBeyondCountingEnds) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", bulletinsTo({"ALL"}));
    HeadlessConsole console;
    Program program = programOn(console);
    startUp(program);
    fs::resize_file("dirmes.sys",
                    static_cast<std::uintmax_t>(lastCountableRecord - 1) * recordLength);
    EXPECT_EQ(testing::endOf([&] { toFieldSurvey(program.display); }).status, subscriptOutOfRange);
}

// PATH for the life of the object: a directory of fake commands first, or nothing else at all.
struct FakeCommands {
    fs::path directory;
    std::string savedPath;

    FakeCommands(const fs::path& where, bool alone)
        : directory(where), savedPath(std::getenv("PATH") ? std::getenv("PATH") : "") {
        fs::create_directories(directory);
        const std::string path = alone ? directory.string() : directory.string() + ":" + savedPath;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~FakeCommands() { ::setenv("PATH", savedPath.c_str(), 1); }

    void install(const std::string& name, const std::string& body) const {
        const fs::path file = directory / name;
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(file, fs::perms::owner_all);
    }
};

std::string realSort() {
    std::istringstream path(std::getenv("PATH"));
    for (std::string entry; std::getline(path, entry, ':');) {
        const fs::path candidate = fs::path(entry) / "sort";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    ADD_FAILURE() << "no sort on the PATH";
    return "sort";
}

// The report of a code, to the letter, and its cause on the line after it.
void expectReport(const ProgramEnd& end, int code, const std::string& cause) {
    testing::expectReport(end, code, errorMessage(code), cause);
}

// A sort that fails, is killed, is missing or returns too little never leads to a listing, and
// the survey that fails leaves no scratch file behind.
TEST(SurveyFailures, SortCommandGoneWrong) {
    struct Case {
        const char* what;
        std::optional<std::string> script;  // none: no sort anywhere on the PATH
        int code;
        std::string cause;
        bool listed;  // the failure comes after the list was drawn
    };
    const std::string sort = realSort();
    const Case cases[] = {
        {"sort missing", std::nullopt, illegalFunctionCall, "sort: not found on PATH", false},
        {"sort that fails", "echo 'sort: cannot read: x: No such file' >&2; echo more >&2; exit 2",
         inputPastEndOfFile, "sort: exit status 2: sort: cannot read: x: No such file", false},
        {"sort that fails after writing its output", sort + "; exit 1", inputPastEndOfFile,
         "sort: exit status 1", false},
        {"sort that is killed", "kill -9 $$", inputPastEndOfFile, "sort: killed by signal 9",
         false},
        {"sort that does nothing", ":", inputPastEndOfFile,
         "tofields.srt: fewer lines than sort was given", false},
        {"sort that drops a line", sort + " | sed '$d'", inputPastEndOfFile,
         "tofields.srt: fewer lines than sort was given", false},
        {"output removed by another program", sort + "; rm -f tofields.srt", fileNotFound,
         "tofields.srt: No such file or directory", true},
        {"input removed by another program", sort + "; rm -f tofields", fileNotFound,
         "tofields: No such file or directory", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory scratch;
        const std::vector<std::string> texts{"ALL", "EU", "WW"};
        samples::writeDirectory("dirmes.sys", bulletinsTo(texts));
        FakeCommands commands(scratch.path() / "bin", !c.script);
        if (c.script) commands.install("sort", *c.script);
        HeadlessConsole console({functionKey(2), key('x')});
        const testing::RunOutcome outcome = runScript(console);
        EXPECT_TRUE(outcome.ended);
        expectReport(outcome.end, c.code, c.cause);
        const std::string line = countLine(texts.size());
        EXPECT_EQ(rowText(console.lastScreen(), countRow).starts_with(line), c.listed);
        EXPECT_FALSE(fs::exists(surveyFileName));
        EXPECT_FALSE(fs::exists(sortedFileName));
    }
}

// The current directory never supplies the sort: not through an empty entry of PATH, nor a
// relative one. A sort there would leave its marker.
TEST(SurveySort, NeverTheOneInTheCurrentDirectory) {
    const std::string sortDirectory = fs::path(realSort()).parent_path().string();
    const std::string paths[] = {sortDirectory + ":", ":" + sortDirectory, ".:" + sortDirectory,
                                 "bin:" + sortDirectory, sortDirectory + "::"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ScratchDirectory scratch;
        const std::vector<std::string> texts{"ZZ", "AA"};
        samples::writeDirectory("dirmes.sys", bulletinsTo(texts));
        for (const char* where : {"sort", "bin/sort"}) {
            if (fs::path(where).has_parent_path()) fs::create_directories("bin");
            std::ofstream(where) << "#!/bin/sh\ntouch " << scratch.path().string()
                                 << "/marker\ncat\n";
            fs::permissions(where, fs::perms::owner_all);
        }
        FakeCommands commands(scratch.path() / "none", false);
        ::setenv("PATH", path.c_str(), 1);
        HeadlessConsole console({functionKey(2), key('x')});
        EXPECT_FALSE(runScript(console).ended);
        EXPECT_FALSE(fs::exists("marker")) << "the sort of the current directory ran";
        expectPage(console.frames().at(1), expectedListing(texts), 2);
    }
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", bulletinsTo({"ZZ"}));
    std::ofstream("sort") << "#!/bin/sh\ntouch marker\ncat\n";
    fs::permissions("sort", fs::perms::owner_all);
    FakeCommands commands(scratch.path() / "none", false);
    ::setenv("PATH", "", 1);
    HeadlessConsole console({functionKey(2), key('x')});
    const testing::RunOutcome outcome = runScript(console);
    expectReport(outcome.end, illegalFunctionCall, "sort: not found on PATH");
    EXPECT_FALSE(fs::exists("marker"));
}

// Makes a file or directory unwritable for the test, even to root, and gives it back afterwards.
// A user's own read-only file in a directory they may write is replaced, not refused, so only root
// (with an immutable file) can hold a file; a user holds a directory by its permissions.
struct Unwritable {
    std::string name;
    bool held = false;

    explicit Unwritable(std::string target) : name(std::move(target)) {
        if (::geteuid() != 0) {
            held = fs::is_directory(name) && ::chmod(name.c_str(), 0555) == 0;
        } else {
            held = std::system(("chattr +i " + name + " 2>/dev/null").c_str()) == 0;
        }
    }
    ~Unwritable() {
        if (!held) return;
        if (::geteuid() != 0) {
            ::chmod(name.c_str(), 0755);
        } else {
            std::system(("chattr -i " + name + " 2>/dev/null").c_str());
        }
    }
};

TEST(SurveyFailures, ScratchFileThatCannotBeWritten) {
    std::string skipped;
    for (const char* target : {surveyFileName, "."}) {
        SCOPED_TRACE(target);
        ScratchDirectory scratch;
        samples::writeDirectory("dirmes.sys", bulletinsTo({"ALL"}));
        std::ofstream("tofields") << "old\r\n";
        if (std::string_view{target} == ".") fs::remove(surveyFileName);
        const Unwritable locked(target);
        if (!locked.held) {
            skipped += skipped.empty() ? target : std::string{", "} + target;
            continue;
        }
        HeadlessConsole console({functionKey(2), key('x')});
        const testing::RunOutcome outcome = runScript(console);
        // The survey does not start: a notice of what stopped it, and the main screen after a key.
        EXPECT_FALSE(outcome.ended) << outcome.end.report;
        ASSERT_EQ(console.frames().size(), 3u);
        EXPECT_NE(rowText(console.frames()[1], statusRow).find("No survey: "), std::string::npos)
            << rowText(console.frames()[1], statusRow);
        EXPECT_EQ(rowText(console.frames()[2], statusRow), rowText(console.frames()[0], statusRow));
        if (std::string_view{target} != ".") {
            EXPECT_EQ(fileBytes(surveyFileName), "old\r\n");
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "cannot make unwritable here (needs root): " << skipped;
}

// Run in a child process: the limits must not reach the test program itself. The whole program
// meets the file-size limit, with the signal settings the command line makes for it at start-up;
// the file-handle limit is set after start-up, which opens files too.
[[noreturn]] void surveyUnder(int resource, rlim_t limit) {
    const rlimit bound{limit, limit};
    if (resource == RLIMIT_FSIZE) {
        ignoreFileSizeSignal();
        if (::setrlimit(resource, &bound) != 0) ::_exit(100);
        HeadlessConsole console({functionKey(2), key('x')});
        ::_exit(runScript(console).end.status);
    }
    HeadlessConsole console({key('x')});
    Program program = programOn(console);
    const int status = testing::endOf([&] {
                           startUp(program);
                           if (::setrlimit(resource, &bound) != 0) ::_exit(100);
                           toFieldSurvey(program.display);
                       }).status;
    ::_exit(status);
}

TEST(SurveyLimitsDeathTest, FullDiskAndNoFreeFileHandle) {
    ScratchDirectory scratch;
    // Each different text is written once: 2,000 of them make a "tofields" of several pages.
    samples::writeDirectory("dirmes.sys", bulletinsTo(distinctTexts(2000)));
    EXPECT_EXIT(surveyUnder(RLIMIT_FSIZE, 4096), ::testing::ExitedWithCode(diskFull), "");
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    EXPECT_EXIT(surveyUnder(RLIMIT_NOFILE, static_cast<rlim_t>(lowestFree)),
                ::testing::ExitedWithCode(tooManyFiles), "");
}

// A recipient with a CR or LF in it is listed as itself, once, never split into texts that no
// message has: it goes to sort with its breaks spelled out and takes that line's place.
TEST(SurveyReadBack, ALineBreakInATextIsListedAsTheText) {
    ScratchDirectory scratch;
    const std::vector<std::string> texts{"ABCD\nE", "ZZ\rQQ", "ABCD\nF", "ZZ", "XYZ\nW"};
    samples::writeDirectory("dirmes.sys", bulletinsTo(texts));
    std::map<std::string, std::string> byLine;
    std::vector<std::string> lines;
    for (const std::string& text : texts) {
        byLine[sortLine(text)] = text;
        lines.push_back(sortLine(text));
    }
    std::vector<std::string> listed;
    for (const std::string& line : systemSorted(lines)) listed.push_back(byLine.at(line));
    HeadlessConsole console({key('x')});
    Program program = programOn(console);
    startUp(program);
    toFieldSurvey(program.display);
    // A line feed in a text moves the cursor as it does in any printed text, so the page is laid
    // out by the screen model itself.
    TextScreen expected;
    setTextWindow(expected, 4, 23);
    setColours(expected, brightWhite, black);
    moveCursor(expected, listTop, 1);
    for (const std::string& text : listed) putText(expected, text, Ending::nextZone);
    for (int row = listTop; row < countRow; ++row) {
        EXPECT_EQ(rowText(console.frames().back(), row), rowText(expected, row)) << "row " << row;
    }
    EXPECT_TRUE(rowText(console.frames().back(), countRow).starts_with(countLine(texts.size())));
}

}  // namespace
}  // namespace vesk
