#include "program/program.hpp"

#include <array>
#include <csignal>
#include <string_view>

#include "directory/message_directory.hpp"
#include "directory/message_pass.hpp"
#include "directory/record_counter.hpp"
#include "model/colour_roles.hpp"
#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"
#include "system/signal_cleanup.hpp"
#include "views/browser.hpp"
#include "views/key_help.hpp"
#include "views/message_list.hpp"
#include "views/statistics_panel.hpp"
#include "views/status_bar.hpp"
#include "views/to_field_survey.hpp"
#include "views/traffic_screen.hpp"

namespace vesk {

namespace {

constexpr std::string_view versionText = "VESK.EXE Ver 1.0                                  ";
constexpr std::string_view authorAddress = "N0CALL N0BBS.#NOWHERE.XXX.EURO";
constexpr std::string_view authorCall = "N0CALL";
constexpr std::string_view authorName = "Sam Operator";
constexpr std::string_view thanksLine = "With thanks to N1XYZ @ N1BBS for his tools";
constexpr std::string_view titleText =
    "  MORAV Server KVX Ver 5.14b - DYRMES.SYS Analyse  -  Total Msg N# ";
constexpr std::string_view mainMenu =
    "[F1] Analyse      [F2] TO Field     [F3] Scanning    [ESC] End";
constexpr char fullBlock = '\xDB';
// Besides the menu's: the traffic, and the panel of every key of the main screen.
constexpr std::string_view keysPanelKey = "?";

static_assert(versionText.size() + authorAddress.size() == screenColumns);
static_assert(thanksLine.size() == 42);
static_assert(6 + authorCall.size() + 1 + authorName.size() == 25);
static_assert(titleText.size() == 67);

// The coloured blocks on either side of the title.
constexpr std::array<ColourRole, 3> leftBlocks{ColourRole::leftBlockOuter, ColourRole::blockMiddle,
                                               ColourRole::blockInner};
constexpr std::array<ColourRole, 3> rightBlocks{ColourRole::rightBlockOuter,
                                                ColourRole::blockMiddle, ColourRole::blockInner};

struct CreditLine {
    int row;
    int column;
};
constexpr CreditLine thanksPlace{17, 19};
constexpr CreditLine greetingPlace{19, 27};
constexpr CreditLine addressPlace{21, 25};

constexpr std::chrono::milliseconds creditsPause{1000};
constexpr std::chrono::milliseconds scrollStep{30};
constexpr int scrollLines = 27;

void drawBlock(TextScreen& screen, ColourRole role, Ending ending) {
    setColours(screen, role);
    putText(screen, std::string_view{&fullBlock, 1}, ending);
}

void drawHeaderRow(TextScreen& screen, int row) {
    moveCursor(screen, row, 1);
    putText(screen, std::string(screenColumns, ' '), Ending::newLine);
    moveCursor(screen, row, 1);
}

void drawTitle(Program& program) {
    TextScreen& screen = program.display.screen;
    for (ColourRole role : leftBlocks) drawBlock(screen, role, Ending::stay);
    setColours(screen, ColourRole::title);
    putText(screen, titleText, Ending::stay);
    putNumber(screen, program.lastRecord - 1, Ending::stay);
    putText(screen, "  ", Ending::stay);
    for (std::size_t i = 0; i < rightBlocks.size(); ++i) {
        drawBlock(screen, rightBlocks[i],
                  i + 1 < rightBlocks.size() ? Ending::stay : Ending::newLine);
    }
}

void drawCredits(TextScreen& screen) {
    moveCursor(screen, thanksPlace.row, thanksPlace.column);
    putText(screen, thanksLine, Ending::newLine);
    moveCursor(screen, greetingPlace.row, greetingPlace.column);
    putText(screen, "73 de " + std::string{authorCall} + " ", Ending::stay);
    putText(screen, authorName, Ending::newLine);
    moveCursor(screen, addressPlace.row, addressPlace.column);
    putText(screen, authorAddress, Ending::newLine);
}

void scrollCredits(Display& display) {
    for (int line = 1; line <= scrollLines; ++line) {
        display.console.pause(scrollStep);
        putText(display.screen, "", Ending::newLine);
        display.console.flush(display.screen);
        if (isEscapeKey(display.console.pollKey())) return;
    }
}

// ESC ends the credits' pause at once; any other key is dropped and the pause goes on.
bool escapeDuringPause(Display& display) {
    std::chrono::milliseconds timeLeft = creditsPause;
    while (timeLeft > std::chrono::milliseconds::zero()) {
        if (isEscapeKey(display.console.waitKeyWithin(timeLeft))) return true;
    }
    return false;
}

// ESC at F1's panel and the end of the directory met while browsing end the program.
void runCommandKey(Program& program, const std::string& keyText) {
    Display& display = program.display;
    if (keyText == keysPanelKey) {
        showMainScreenKeys(display);
        return;
    }
    switch (static_cast<unsigned char>(keyText[1])) {
        case scanCode::f1:
            if (isEscapeKey(runAnalysis(display))) exitScreen(display);
            break;
        case scanCode::f2:
            toFieldSurvey(display);
            break;
        case scanCode::f3:
            if (runBrowser(display, program.lastRecord, program.browserMemory) ==
                BrowserEnd::endOfDirectory) {
                exitScreen(display);
            }
            break;
        case scanCode::f4:
            runMessageList(display, program.browserMemory);
            break;
        case scanCode::f5:
            runTraffic(display);
            break;
    }
}

bool isCommandKey(const std::string& keyText) {
    if (keyText == keysPanelKey) return true;
    if (keyText.size() != 2) return false;
    const int code = static_cast<unsigned char>(keyText[1]);
    return code == scanCode::f1 || code == scanCode::f2 || code == scanCode::f3 ||
           code == scanCode::f4 || code == scanCode::f5;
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

void drawMainScreen(Program& program) {
    TextScreen& screen = program.display.screen;
    resetTextWindow(screen);
    clearWindow(screen);
    setColours(screen, ColourRole::headerBar);
    drawHeaderRow(screen, 1);
    putText(screen, versionText, Ending::stay);
    putText(screen, authorAddress, Ending::newLine);
    drawHeaderRow(screen, 2);
    drawTitle(program);
    setColours(screen, ColourRole::normalText);
    statusLine(program.display, mainMenu);
}

void commandLoop(Program& program) {
    for (;;) {
        drawMainScreen(program);
        std::string keyText;
        do {
            keyText = waitKey(program.display);
            if (isEscapeKey(keyText)) exitScreen(program.display);
        } while (!isCommandKey(keyText));
        runCommandKey(program, keyText);
    }
}

void exitScreen(Display& display) {
    resetTextWindow(display.screen);
    clearWindow(display.screen);
    setColours(display.screen, ColourRole::normalText);
    drawCredits(display.screen);
    display.console.flush(display.screen);
    if (!escapeDuringPause(display)) scrollCredits(display);
    clearWindow(display.screen);
    display.console.flush(display.screen);
    throw ProgramEnd{};
}

ProgramEnd runProgram(Console& console) {
    // With a file-size limit, a write past it must fail as a full disk, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const SignalCleanup cleanup;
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
