#include "views/to_field_survey.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/survey_files.hpp"
#include "analysis/to_list.hpp"
#include "model/colour_roles.hpp"
#include "views/status_bar.hpp"

namespace vesk {

namespace {

constexpr std::string_view readingNotice = "One moment please, reading...";
constexpr std::string_view sortingNotice = "One moment please, sorting...";
constexpr std::string_view foundText = "Found";
constexpr std::string_view countText = "different fields in current use.";

constexpr int listRow = 7;
constexpr int countRow = 22;
constexpr float pageLength = 50;

constexpr std::string_view busyNotice =
    "Another survey is in progress in this directory - press a key";
constexpr std::string_view refusedHead = "No survey: ";
constexpr std::string_view refusedTail = " - press a key";

// What stops the survey before it starts, told on the status bar; the survey then comes back.
std::string refusedNotice(const std::string& refusal) {
    std::string notice = std::string{refusedHead} + refusal + std::string{refusedTail};
    if (notice.size() > static_cast<std::size_t>(screenColumns)) {
        notice.resize(static_cast<std::size_t>(screenColumns));
    }
    return notice;
}

void noticeAndWait(Display& display, const std::string& notice) {
    statusLine(display, notice);
    waitKey(display);
}

// Records 1 to the last complete one at the start of the pass. Returns the different texts
// collected.
CollectedTexts collectInto(Display& display, SurveyFiles& files) {
    return collectSurveyTexts(files, [&display](std::int64_t currentRecord) {
        // Exact: the survey keeps every record number within a float's whole numbers.
        showProgress(display, static_cast<float>(currentRecord));
    });
}

// The sort's notice is on show while sort runs; the sorted texts come back into the list.
void sortInto(Display& display, ToList& toList, CollectedTexts& collected, SurveyFiles& files) {
    clearWindow(display.screen);
    showNotice(display, sortingNotice);
    display.console.flush(display.screen);
    sortSurveyTexts(files);
    // The sort may have written to the terminal itself.
    display.console.redrawAll();
    readSurveyTexts(files, collected, toList, [&display](std::int64_t line) {
        showProgress(display, static_cast<float>(line));
    });
}

void startPage(TextScreen& screen) {
    setColours(screen, ColourRole::surveyList);
    moveCursor(screen, listRow, 1);
}

// Returns false when ESC answers the prompt.
bool pagePrompt(Display& display) {
    statusLine(display, continuePrompt);
    if (isEscapeKey(waitKey(display))) return false;
    clearWindow(display.screen);
    startPage(display.screen);
    return true;
}

void showCount(TextScreen& screen, float distinctCount) {
    setColours(screen, ColourRole::countLine);
    moveCursor(screen, countRow, 1);
    putText(screen, foundText, Ending::stay);
    putNumber(screen, distinctCount, Ending::stay);
    putText(screen, countText, Ending::newLine);
}

// Returns false when ESC answered a page prompt.
bool listTexts(Display& display, const ToList& toList) {
    TextScreen& screen = display.screen;
    clearWindow(screen);
    float pageItems = 0;
    startPage(screen);
    for (std::size_t i = 0; i < textCount(toList); ++i) {
        putText(screen, textAt(toList, i), Ending::nextZone);
        pageItems += 1;
        if (pageItems == pageLength) {
            if (!pagePrompt(display)) return false;
            pageItems = 0;
        }
    }
    showCount(screen, static_cast<float>(textCount(toList)));
    return true;
}

}  // namespace

void toFieldSurvey(Display& display) {
    const LockAttempt attempt = lockSurvey();
    if (!attempt.lock) {
        noticeAndWait(display, attempt.refusal.empty() ? std::string{busyNotice}
                                                       : refusedNotice(attempt.refusal));
        return;
    }
    SurveyFiles files;
    const std::string refusal = makeSurveyFiles(files);
    if (!refusal.empty()) {
        noticeAndWait(display, refusedNotice(refusal));
        return;
    }
    clearWindow(display.screen);
    showNotice(display, readingNotice);
    CollectedTexts collected = collectInto(display, files);
    ToList toList;
    sortInto(display, toList, collected, files);
    closeSurveyFiles(files);
    if (!listTexts(display, toList)) {
        files.keep = true;
        return;
    }
    removeSurveyFiles(files);
    statusLine(display, continuePrompt);
    waitKey(display);
}

}  // namespace vesk
