#include "program/program.hpp"

#include <string_view>

#include "analysis/block_workers.hpp"
#include "directory/message_directory.hpp"
#include "directory/message_pass.hpp"
#include "directory/record_counter.hpp"
#include "system/error_codes.hpp"
#include "system/processors.hpp"
#include "system/run_time_report.hpp"
#include "views/browser.hpp"
#include "views/exit_screen.hpp"
#include "views/key_help.hpp"
#include "views/main_screen.hpp"
#include "views/message_list.hpp"
#include "views/statistics_panel.hpp"
#include "views/status_bar.hpp"
#include "views/to_field_survey.hpp"
#include "views/traffic_screen.hpp"

namespace vesk {

namespace {

// ESC at F1's panel and the end of the directory met while browsing end the program.
void runCommand(Program& program, MainCommand command) {
    Display& display = program.display;
    switch (command) {
        case MainCommand::statistics:
            if (isEscapeKey(runAnalysis(display))) exitScreen(display);
            break;
        case MainCommand::survey:
            toFieldSurvey(display);
            break;
        case MainCommand::browse:
            if (runBrowser(display, program.lastRecord, program.browserMemory) ==
                BrowserEnd::endOfDirectory) {
                exitScreen(display);
            }
            break;
        case MainCommand::list:
            runMessageList(display, program.browserMemory);
            break;
        case MainCommand::traffic:
            runTraffic(display, countWorkers(usableProcessors()));
            break;
        case MainCommand::keys:
            showMainScreenKeys(display);
            break;
        case MainCommand::end:
            exitScreen(display);
    }
}

// What the screen held when the program ended stays on show until the terminal is released; with
// no memory left even that may fail, and the end goes on without it.
void showLastScreen(Display& display) {
    try {
        display.console.flush(display.screen);
    } catch (...) {
    }
}

}  // namespace

void startUp(Program& program) {
    resetTextWindow(program.display.screen);
    program.lastRecord = 0;
    clearWindow(program.display.screen);
    showNotice(program.display, "One moment please ...");
    program.lastRecord = countMessages(program.display);
}

float countMessages(Display& display) {
    MessageDirectory directory = openDirectory();
    requireCountable(wholeRecords(directory));
    // Holds the number of the record to read next. With records 2, 3 and 4 present it goes from 2
    // to 5, the step after the pass makes it 6, and 6 - 2 = 4 is the last record; the title then
    // shows 4 - 1 = 3 messages. Without messages the result is 3 - 2 = 1, shown as 0.
    float currentRecord = 2;
    passMessages(
        directory, [](std::int64_t) {},
        [&](std::int64_t, RecordBytes) {
            advanceRecord(currentRecord);
            showProgress(display, currentRecord);
            return true;
        });
    // The counter steps past the short read that ended the pass as well.
    advanceRecord(currentRecord);
    closeDirectory(directory);
    return currentRecord - 2;
}

void commandLoop(Program& program) {
    for (;;) {
        drawMainScreen(program.display, program.lastRecord);
        runCommand(program, readMainCommand(program.display));
    }
}

void exitScreen(Display& display) {
    showExitScreen(display);
    throw ProgramEnd{};
}

ProgramEnd runProgram(Console& console) {
    Program program{Display{TextScreen{}, console}, 0, {}};
    try {
        startUp(program);
        commandLoop(program);
    } catch (const InputEnded&) {
        throw;
    } catch (const IllegalFunctionCall& call) {
        showLastScreen(program.display);
        return ProgramEnd{illegalFunctionCall,
                          errorReport(illegalFunctionCall, FailurePlace{call.file, call.line})};
    } catch (...) {
        const ProgramEnd end = endOfCaughtException();
        showLastScreen(program.display);
        return end;
    }
}

}  // namespace vesk
