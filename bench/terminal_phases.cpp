/*
 * Plays a fixed script of keys into a tmux pane and takes a time for each phase. Every timing goes
 * through keyToScreen, which starts the clock, sends one key and polls the pane until a ScreenTest
 * accepts what it shows. Each phase begins on the screen that the one before left, so the untimed
 * returns to the main screen are part of the sequence. The floors use the same helpers with a
 * floor program in the pane.
 */
#include "terminal_phases.hpp"

#include <string_view>
#include <vector>

#include "browse_plan.hpp"
#include "processes.hpp"

namespace vesk::bench {

namespace {

constexpr int lastRow = 24;    // row 25, counted from 0 as tmux counts
constexpr int headingRow = 4;  // row 5 of the detail panel
constexpr std::chrono::seconds patience{300};

constexpr std::string_view readyMark = "ready";
constexpr std::string_view floorMark = "floor done";

// The test keeps a view and not a copy, so the text behind `mark` must outlive it.
ScreenTest rowHolds(std::string_view mark) {
    return [mark](const std::vector<std::string>& rows) {
        return !rows.empty() && rows.front().find(mark) != std::string::npos;
    };
}

// Owns its text, since callers pass temporaries. Apart from trailing blanks the whole row must
// match: "step 1" does not accept "step 10".
ScreenTest rowIs(std::string text) {
    return [text = std::move(text)](const std::vector<std::string>& rows) {
        return !rows.empty() && withoutTrailingBlanks(rows.front()) == text;
    };
}

ScreenTest anyRowHolds(std::string_view mark) {
    return [mark](const std::vector<std::string>& rows) {
        for (const std::string& row : rows) {
            if (row.find(mark) != std::string::npos) return true;
        }
        return false;
    };
}

// The pane's shell says when it is ready, then waits for Enter before it becomes `command`, so
// that the time of a start leaves out the pane's own start.
void startAfterEnter(Tmux& tmux, int window, const std::filesystem::path& directory,
                     const std::string& command) {
    // Each exec replaces the shell instead of starting a child, so the pane's pid stays the same
    // up to `command`; timeTerminal relies on that when it asks for the pid before Enter.
    respawnPane(
        tmux, window, directory,
        "exec sh -c \"printf " + std::string{readyMark} + "; read go; exec " + command + "\"");
    awaitScreen(tmux, window, 0, 0, rowHolds(readyMark), patience);
}

// From the key sent to the screen that ends the phase.
double keyToScreen(Tmux& tmux, int window, std::string_view keyName, int first, int last,
                   const ScreenTest& done) {
    // The clock starts before the key's round trip to tmux, so that is part of the figure. The
    // screen must not satisfy `done` already, or the phase would end at the first look.
    const auto start = Clock::now();
    sendKey(tmux, window, keyName);
    return secondsBetween(start, awaitScreen(tmux, window, first, last, done, patience));
}

double keyToRow(Tmux& tmux, int window, std::string_view keyName, int row, const ScreenTest& done) {
    return keyToScreen(tmux, window, keyName, row, row, done);
}

void backToMainScreen(Tmux& tmux, int window, std::string_view keyName) {
    keyToRow(tmux, window, keyName, lastRow, rowHolds(mainMenuMark));
}

double browse(Tmux& tmux, int window, int steps) {
    keyToRow(tmux, window, "F3", headingRow, rowIs(panelHeading(firstMessageRecord)));
    std::vector<double> times;
    std::int64_t shown = firstMessageRecord;
    for (const std::int64_t record : browsedRecords(steps)) {
        // One arrow goes out per record whatever the distance, so the planned records have to lie
        // one key apart. From 7, record 8 takes Right and record 6 takes Left.
        const std::string_view arrow = record > shown ? "Right" : "Left";
        times.push_back(keyToRow(tmux, window, arrow, headingRow, rowIs(panelHeading(record))));
        shown = record;
    }
    return median(std::move(times));
}

double echoSteps(Tmux& tmux, int window, int steps) {
    std::vector<double> times;
    for (int i = 1; i <= steps; ++i) {
        // The rising number makes each answer differ from the one before, so a row left from the
        // last step can't end this one.
        times.push_back(keyToRow(tmux, window, "x", 1, rowIs("step " + std::to_string(i))));
    }
    return median(std::move(times));
}

double floorRun(Tmux& tmux, int window, const std::filesystem::path& floorDirectory,
                const std::string& command) {
    startAfterEnter(tmux, window, floorDirectory, command);
    return keyToScreen(tmux, window, "Enter", 0, 3, anyRowHolds(floorMark));
}

}  // namespace

TerminalRun timeTerminal(Tmux& tmux, int window, const std::filesystem::path& directory,
                         const std::string& program, int steps) {
    TerminalRun run;
    startAfterEnter(tmux, window, directory, program);
    run.pid = panePid(tmux, window);
    run.times.startUp = keyToRow(tmux, window, "Enter", lastRow, rowHolds(mainMenuMark));
    run.times.analysis = keyToRow(tmux, window, "F1", lastRow, rowHolds(promptMark));
    // The prompt has to go first: F2 is awaited by the same mark in the same row, and a leftover
    // prompt would end that phase at once.
    backToMainScreen(tmux, window, "x");
    run.times.survey = keyToRow(tmux, window, "F2", lastRow, rowHolds(promptMark));
    backToMainScreen(tmux, window, "Escape");
    run.times.step = browse(tmux, window, steps);
    backToMainScreen(tmux, window, "Escape");
    return run;
}

PhaseTimes timeTerminalFloor(Tmux& tmux, int window, const std::filesystem::path& floorDirectory,
                             const std::string& floorProgram, int steps) {
    PhaseTimes floor;
    const std::string directoryFile = "../dirmes.sys";
    floor.startUp =
        floorRun(tmux, window, floorDirectory, floorProgram + " blocks " + directoryFile);
    floor.analysis = floor.startUp;
    floor.survey = floor.startUp;
    // There is no pause for Enter here, as the start of the echo is not timed; the program itself
    // has to print the ready mark.
    respawnPane(tmux, window, floorDirectory, "exec " + floorProgram + " echo");
    awaitScreen(tmux, window, 0, 0, rowIs(std::string{readyMark}), patience);
    floor.step = echoSteps(tmux, window, steps);
    return floor;
}

}  // namespace vesk::bench
