/*
 * Carries one run from start-up to its last screen. runProgram holds the Program that the
 * functions here share. startUp counts the records into lastRecord and sizes toList from it, so it
 * has to run before commandLoop, which draws the main screen, waits for a key and runs the
 * command, again and again. The loop has no normal return: Esc leads to exitScreen, which throws
 * ProgramEnd up through the loop to runProgram, and that hands it to the caller.
 */
#include "shell/program.hpp"

#include <array>
#include <csignal>
#include <new>
#include <string_view>

#include "directory/message_directory.hpp"
#include "shell/status_bar.hpp"
#include "shell/system_services.hpp"
#include "views/record_loop.hpp"
#include "views/to_field_survey.hpp"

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
// Byte 219 is █ in the glyph table of cp437.cpp and # in its ASCII table.
constexpr char fullBlock = '\xDB';

// The two texts fill row 1 exactly, so a longer version or address has to be paid for with padding
// spaces.
static_assert(versionText.size() + authorAddress.size() == screenColumns);
static_assert(thanksLine.size() == 42);
static_assert(6 + authorCall.size() + 1 + authorName.size() == 25);
// Three blocks, these 67 characters, two spaces and three more blocks take 75 columns; the number
// has to fit in the rest of the row.
static_assert(titleText.size() == 67);

// The coloured blocks on either side of the title.
constexpr std::array<Colour, 3> leftBlocks{blue, brightWhite, red};
constexpr std::array<Colour, 3> rightBlocks{green, brightWhite, red};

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

void drawBlock(TextScreen& screen, Colour colour, Ending ending) {
    setColours(screen, colour, black);
    putText(screen, std::string_view{&fullBlock, 1}, ending);
}

// Paints the row in the colours set beforehand by writing spaces over its whole width, then goes
// back to column 1 so that the text lands on top.
void drawHeaderRow(TextScreen& screen, int row) {
    moveCursor(screen, row, 1);
    putText(screen, std::string(screenColumns, ' '), Ending::newLine);
    moveCursor(screen, row, 1);
}

void drawTitle(Program& program) {
    TextScreen& screen = program.display.screen;
    for (Colour colour : leftBlocks) drawBlock(screen, colour, Ending::stay);
    setColours(screen, brightWhite, blue);
    putText(screen, titleText, Ending::stay);
    // Record 1 is left out of the total: a lastRecord of 4 shows 3, for records 2 to 4.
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
        // Esc cuts the scroll short; otherwise its 27 steps of 30 ms pause for 810 ms in all.
        if (isEscapeKey(display.console.pollKey())) return;
    }
}

void createToList(Program& program) {
    try {
        // One entry more than lastRecord, so that lastRecord itself is a valid index: 4 gives
        // indexes 0 to 4.
        program.toList.assign(static_cast<std::size_t>(program.lastRecord) + 1, ToEntry{});
    } catch (const std::bad_alloc&) {
        fatalError(outOfMemory);
    } catch (const std::length_error&) {
        fatalError(subscriptOutOfRange);
    }
}

// F1 and F3 share the record loop; F1's panel may end the program.
void runCommandKey(Program& program, int scanCode) {
    switch (scanCode) {
        // The parameter has the same name as the scope of the key codes. Before :: the compiler
        // looks only for scopes, so the two do not clash.
        case scanCode::f1:
            program.analysisMode = 1;
            program.keyText = recordLoop(program);
            if (isEscapeKey(program.keyText)) exitScreen(program);
            break;
        case scanCode::f2:
            toFieldSurvey(program);
            break;
        case scanCode::f3:
            setColours(program.display.screen, lightGrey, black);
            program.analysisMode = 0;
            // The returned key is dropped, so Esc here leads back to the main screen, while after
            // F1 it ends the program.
            recordLoop(program);
            break;
    }
}

bool isCommandKey(const std::string& keyText) {
    if (keyText.size() != 2) return false;
    // Goes through unsigned char because a code above 127 would turn negative where char is
    // signed.
    const int code = static_cast<unsigned char>(keyText[1]);
    return code == scanCode::f1 || code == scanCode::f2 || code == scanCode::f3;
}

}  // namespace

void advanceRecord(Program& program) {
    // Tested before the step: 16,777,215 may still move to 16,777,216, and the call after that
    // fails.
    if (program.currentRecord >= recordCeiling + 2) fatalError(subscriptOutOfRange);
    program.currentRecord += 1;
}

void startUp(Program& program) {
    TextScreen& screen = program.display.screen;
    resetTextWindow(screen);
    program.currentRecord = 0;
    program.lastRecord = 0;
    program.analysisMode = 0;
    program.toList.clear();
    program.keyText.clear();
    clearWindow(screen);
    // The record countMessages reads first; it must be set before that call.
    program.currentRecord = 2;
    showNotice(program.display, "One moment please ...");
    countMessages(program);
    createToList(program);
}

void countMessages(Program& program) {
    MessageDirectory directory = openDirectory();
    // Looks at the length first, so that a file already too long is refused at once and not after
    // millions of reads.
    if (static_cast<double>(directoryLength(directory) / recordLength) > recordCeiling) {
        fatalError(subscriptOutOfRange);
    }
    for (;;) {
        readRecord(directory, static_cast<std::int64_t>(program.currentRecord));
        program.currentRecord += 1;
        if (atEnd(directory)) break;
        // A file that grows past what single precision can count while it is being counted.
        if (program.currentRecord > recordCeiling + 1) fatalError(subscriptOutOfRange);
        showProgress(program.display, program.currentRecord);
    }
    closeDirectory(directory);
    // currentRecord is one past the record after whose read atEnd held: if that was record 5, it
    // is 6 now and lastRecord becomes 4.
    program.lastRecord = program.currentRecord - 2;
}

void drawMainScreen(Program& program) {
    TextScreen& screen = program.display.screen;
    resetTextWindow(screen);
    clearWindow(screen);
    setColours(screen, brightWhite, blue);
    drawHeaderRow(screen, 1);
    putText(screen, versionText, Ending::stay);
    putText(screen, authorAddress, Ending::newLine);
    drawHeaderRow(screen, 2);
    drawTitle(program);
    // drawTitle leaves the red of its last block set, so the status line needs its colours set
    // anew.
    setColours(screen, lightGrey, black);
    statusLine(program.display, mainMenu);
}

void commandLoop(Program& program) {
    for (;;) {
        drawMainScreen(program);
        do {
            program.keyText = waitKey(program.display);
            if (isEscapeKey(program.keyText)) exitScreen(program);
        } while (!isCommandKey(program.keyText));
        // Only a text that isCommandKey accepted gets here, so it has a second byte.
        runCommandKey(program, static_cast<unsigned char>(program.keyText[1]));
    }
}

void exitScreen(Program& program) {
    Display& display = program.display;
    resetTextWindow(display.screen);
    clearWindow(display.screen);
    setColours(display.screen, lightGrey, black);
    drawCredits(display.screen);
    // The credits must be handed to the console before the pause, or the wait would pass without
    // them.
    display.console.flush(display.screen);
    display.console.pause(creditsPause);
    scrollCredits(display);
    clearWindow(display.screen);
    display.console.flush(display.screen);
    throw ProgramEnd{};
}

ProgramEnd runProgram(Console& console) {
    // With a file-size limit, a write past it must fail as a full disk, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Declared outside the try block so that the handler for ProgramEnd can still flush its
    // screen. Display keeps a reference to the console, which has to outlive the program.
    Program program{Display{TextScreen{}, console}, 0, 0, 0, ToList{}, std::string{}};
    try {
        startUp(program);
        commandLoop(program);
    } catch (const ProgramEnd& end) {
        console.flush(program.display.screen);
        return end;
    } catch (const std::bad_alloc&) {
        return ProgramEnd{outOfMemory, errorReport(outOfMemory, FailurePlace::current())};
    }
}

}  // namespace vesk
