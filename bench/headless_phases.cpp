/*
 * Runs the program in-process on scripted keys and times its phases by the moments at which it
 * asks for a key. At each wait the console notes the clock before and after the key is handed
 * over, and two rows of the screen. Key n of a script answers wait n, so one index finds the key,
 * its times and its rows. After a run the rows are checked first, which shows that the waits were
 * reached on the expected screens, and only then are the times subtracted.
 */
#include "headless_phases.hpp"

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "browse_plan.hpp"
#include "headless/headless_console.hpp"
#include "processes.hpp"
#include "program/program.hpp"

namespace vesk::bench {

namespace {

// The waits of one run, in order; browser step i ends at wait firstPanel + i.
enum Wait : std::size_t {
    mainAtStart,
    analysisPanel,
    mainAfterAnalysis,
    surveyPrompt,
    mainAfterSurvey,
    // Wait 5, reached by F3. With 4 steps, waits 6 to 9 end the steps and wait 10 is the main menu
    // again.
    firstPanel,
};

constexpr int headingRow = 5;

// Notes when the program starts to wait and when it has its key. A phase runs from one key to the
// next wait, so the time the console spends here lies outside every phase.
struct TimingConsole : HeadlessConsole {
    using HeadlessConsole::HeadlessConsole;

    std::string waitKey() override {
        called.push_back(Clock::now());
        const TextScreen& screen = lastScreen();
        statusRows.push_back(rowText(screen, statusRow));
        headingRows.push_back(std::string{withoutTrailingBlanks(rowText(screen, headingRow))});
        // The rows are noted before this call: if it throws, the wait has its rows and its entry
        // in called, but none in answered.
        std::string key = HeadlessConsole::waitKey();
        answered.push_back(Clock::now());
        return key;
    }

    std::vector<Clock::time_point> called;
    std::vector<Clock::time_point> answered;
    std::vector<std::string> statusRows;
    std::vector<std::string> headingRows;
};

std::vector<std::string> keyScript(const std::vector<std::int64_t>& records) {
    const std::string f1 = extendedKey(scanCode::f1);
    std::vector<std::string> keys{f1, key('x'), extendedKey(scanCode::f2), escape,
                                  extendedKey(scanCode::f3)};
    std::int64_t shown = firstMessageRecord;
    for (const std::int64_t record : records) {
        // Neighbouring records differ by one, so the comparison alone gives the direction: for 4
        // steps the records 3, 4, 3, 2 become right, right, left, left.
        keys.push_back(extendedKey(record > shown ? scanCode::right : scanCode::left));
        shown = record;
    }
    // The first ESC goes back to the main menu, the second ends the program there.
    keys.push_back(escape);
    keys.push_back(escape);
    return keys;
}

// A wait that was never reached fails with an empty status bar in the message instead of an index
// out of range.
void expectStatus(const TimingConsole& console, std::size_t wait, std::string_view mark,
                  const char* phase) {
    if (wait < console.statusRows.size() &&
        console.statusRows[wait].find(mark) != std::string::npos) {
        return;
    }
    const std::string seen = wait < console.statusRows.size() ? console.statusRows[wait] : "";
    throw std::runtime_error(std::string{"headless run: "} + phase +
                             " ended with the status bar '" + seen + "'");
}

void expectHeading(const TimingConsole& console, std::size_t wait, std::int64_t record) {
    const std::string expected = panelHeading(record);
    // The whole trimmed row has to match; a mere search for the text would accept message 12 where
    // message 1 is expected.
    if (wait < console.headingRows.size() && console.headingRows[wait] == expected) return;
    throw std::runtime_error("headless run: the browser did not show '" + expected + "'");
}

void checkScreens(const TimingConsole& console, const std::vector<std::int64_t>& records) {
    expectStatus(console, mainAtStart, mainMenuMark, "start-up");
    expectStatus(console, analysisPanel, promptMark, "F1");
    expectStatus(console, surveyPrompt, promptMark, "F2");
    expectStatus(console, firstPanel, browserMark, "F3");
    expectHeading(console, firstPanel, firstMessageRecord);
    for (std::size_t i = 0; i < records.size(); ++i) {
        expectHeading(console, firstPanel + 1 + i, records[i]);
    }
    // The highest wait that is checked: once it passes, every index used for the phase times
    // exists.
    expectStatus(console, firstPanel + records.size() + 1, mainMenuMark, "the browser");
}

// From the key that starts a phase to the wait that ends it.
double phaseSeconds(const TimingConsole& console, std::size_t endingWait) {
    // Needs endingWait of at least 1. For analysisPanel this is answered[0] to called[1]; start-up
    // ends at wait 0 and is therefore taken from the start of the run.
    return secondsBetween(console.answered[endingWait - 1], console.called[endingWait]);
}

double medianStep(const TimingConsole& console, std::size_t steps) {
    std::vector<double> times;
    times.reserve(steps);
    // Starts at 1 because wait firstPanel itself ends the opening of the browser, which is no
    // step. Without steps the median is 0.
    for (std::size_t i = 1; i <= steps; ++i) times.push_back(phaseSeconds(console, firstPanel + i));
    return median(std::move(times));
}

}  // namespace

PhaseTimes timeHeadless(int steps) {
    const std::vector<std::int64_t> records = browsedRecords(steps);
    TimingConsole console(keyScript(records));
    console.keepFrames(false);
    // Waits 0 to firstPanel, one for each step and the last main menu: 4 + 5 + 2 = 11 for 4 steps.
    const std::size_t waits = records.size() + firstPanel + 2;
    console.called.reserve(waits);
    // The clock is read before the value is stored, so a reallocation here would fall into the
    // phase that has just begun.
    console.answered.reserve(waits);
    console.statusRows.reserve(waits);
    console.headingRows.reserve(waits);

    const auto start = Clock::now();
    ProgramEnd end;
    try {
        end = runProgram(console);
    } catch (const ScriptEnded&) {
        // Some screen then took more waits than the script and the indexes of Wait allow for.
        throw std::runtime_error("headless run: the program wanted more keys than the script had");
    }
    if (end.status != 0) {
        throw std::runtime_error("headless run ended with status " + std::to_string(end.status) +
                                 end.report);
    }
    checkScreens(console, records);
    return PhaseTimes{secondsBetween(start, console.called[mainAtStart]),
                      phaseSeconds(console, analysisPanel), phaseSeconds(console, surveyPrompt),
                      medianStep(console, records.size())};
}

namespace {

// The number has nine digits and the text a character that no generated field holds.
constexpr std::string_view missingNumber = "999999999";
constexpr std::string_view missingText = "zq~none";

// One key, and so one wait, for each character; the indexes of the Enter keys rely on it.
void typeText(std::vector<std::string>& keys, std::string_view text) {
    for (char c : text) keys.push_back(key(c));
}

void expectNotice(const TimingConsole& console, std::size_t wait, std::string_view notice) {
    if (wait < console.statusRows.size() && console.statusRows[wait].starts_with(notice)) return;
    throw std::runtime_error("headless run: the browser did not answer '" + std::string{notice} +
                             "'");
}

}  // namespace

FindTimes timeHeadlessFinds() {
    std::vector<std::string> keys{extendedKey(scanCode::f3)};
    typeText(keys, missingNumber);
    // The size before the push is the index of Enter and of the wait that takes it: F3 and nine
    // digits make it 10, so the notice stands at wait 11.
    const std::size_t jumpEnter = keys.size();
    keys.push_back("\r");
    keys.push_back(key('/'));
    typeText(keys, missingText);
    // Here 19, after the first Enter, the slash and seven characters; the search ends at wait 20.
    const std::size_t findEnter = keys.size();
    keys.push_back("\r");
    keys.push_back(escape);
    keys.push_back(escape);
    TimingConsole console(keys);
    console.keepFrames(false);
    const ProgramEnd end = runProgram(console);
    if (end.status != 0) throw std::runtime_error("headless finds ended with " + end.report);
    expectNotice(console, jumpEnter + 1, "No message number " + std::string{missingNumber});
    expectNotice(console, findEnter + 1, "Not found: " + std::string{missingText});
    return {phaseSeconds(console, jumpEnter + 1), phaseSeconds(console, findEnter + 1)};
}

double timeHeadlessTraffic() {
    // The keys that leave come once the chart waits: during the pass ESC would leave the pass.
    TimingConsole console({extendedKey(scanCode::f5)});
    console.addKeysAt(std::chrono::milliseconds{1}, {escape, escape});
    console.keepFrames(false);
    const ProgramEnd end = runProgram(console);
    if (end.status != 0) throw std::runtime_error("headless traffic ended with " + end.report);
    // Wait 0 takes F5 and wait 1 is the chart's. The check also makes sure that wait 1 was reached
    // before its time is read.
    expectStatus(console, 1, trafficMark, "F5");
    return phaseSeconds(console, 1);
}

}  // namespace vesk::bench
