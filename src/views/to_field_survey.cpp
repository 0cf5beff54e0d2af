#include "views/to_field_survey.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/survey_texts.hpp"
#include "analysis/to_list.hpp"
#include "directory/message_directory.hpp"
#include "directory/record_counter.hpp"
#include "model/colour_roles.hpp"
#include "system/file_handle.hpp"
#include "system/file_removal.hpp"
#include "system/lock_file.hpp"
#include "system/run_time_report.hpp"
#include "system/scratch_file.hpp"
#include "system/signal_cleanup.hpp"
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

// One scratch file of the survey, and which file it is, whatever its name refers to later.
struct ScratchFile {
    const char* name;
    FileHandle file{};
    FileIdentity identity{};
    bool made = false;
};

// The scratch files of one survey, under the lock that keeps a second copy of the program away
// from them. What the survey made is removed again when it fails, or when an ending signal comes
// (signal_cleanup), but only while the name still refers to it; a finished survey removes the
// files itself, and one left at a page prompt keeps them.
struct SurveyFiles {
    ScratchFile texts{surveyFileName};   // the collected texts
    ScratchFile sorted{sortedFileName};  // what sort returned
    bool keep = false;

    SurveyFiles() = default;
    SurveyFiles(const SurveyFiles&) = delete;
    SurveyFiles& operator=(const SurveyFiles&) = delete;
    ~SurveyFiles() {
        for (ScratchFile* scratch : {&texts, &sorted}) {
            if (!scratch->made) continue;
            forgetFile(scratch->name);
            if (!keep) removeIfSame(scratch->name, scratch->identity);
        }
    }
};

// No moment in which the file is there and an ending signal would leave it. Returns what stopped
// the file from being made, or nothing.
std::string makeScratch(ScratchFile& scratch) {
    const EndingSignalsHeld held;
    std::string refusal;
    scratch.file = createScratchFile(scratch.name, refusal);
    if (!refusal.empty()) return refusal;
    scratch.identity = identityOf(scratch.file.get(), scratch.name);
    scratch.made = true;
    watchFile(scratch.name, scratch.identity);
    return "";
}

// Both files are made before the survey starts, so that a name another user has taken stops it
// there. Returns what stopped it, or nothing.
std::string makeScratchFiles(SurveyFiles& files) {
    std::string refusal = makeScratch(files.texts);
    if (refusal.empty()) refusal = makeScratch(files.sorted);
    return refusal;
}

// The last step of a finished survey: its own files go, and nothing else.
void removeScratch(ScratchFile& scratch) {
    forgetFile(scratch.name);
    scratch.made = false;
    removeOwnFile(scratch.name, scratch.identity);
}

// Records 1 to the last complete one at the start of the pass, the header included, or to the
// file's end if the server cuts it meanwhile. Returns the different texts collected.
CollectedTexts collectInto(Display& display, SurveyFiles& files) {
    MessageDirectory directory = openDirectory();
    const std::int64_t records = wholeRecords(directory);
    requireCountable(records);
    CollectedTexts collected =
        collectTexts(directory, records, SurveyFile{files.texts.file.get(), surveyFileName},
                     [&display](std::int64_t currentRecord) {
                         // Exact: requireCountable keeps every record number within a float's whole
                         // numbers.
                         showProgress(display, static_cast<float>(currentRecord));
                     });
    closeDirectory(directory);
    return collected;
}

// The system's sort reads "tofields" and writes "tofields.srt" through handles that the survey
// opened itself; a sort that fails never leads to a listing. The sorted texts come back into the
// list, each once.
void sortInto(Display& display, ToList& toList, CollectedTexts& collected, SurveyFiles& files) {
    clearWindow(display.screen);
    showNotice(display, sortingNotice);
    display.console.flush(display.screen);
    const SurveyFile sorted{files.sorted.file.get(), sortedFileName};
    sortTexts(SurveyFile{files.texts.file.get(), surveyFileName}, sorted);
    // The sort may have written to the terminal itself.
    display.console.redrawAll();
    readSortedTexts(
        sorted, collected, [&toList](std::string_view text) { appendText(toList, text); },
        [&display](std::int64_t line) { showProgress(display, static_cast<float>(line)); });
}

void closeScratch(ScratchFile& scratch) {
    const int error = scratch.file.reset();
    if (error != 0) fileError(scratch.name, error);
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
    const LockAttempt attempt = lockDirectory(surveyLockName);
    if (!attempt.lock) {
        noticeAndWait(display, attempt.refusal.empty() ? std::string{busyNotice}
                                                       : refusedNotice(attempt.refusal));
        return;
    }
    SurveyFiles files;
    const std::string refusal = makeScratchFiles(files);
    if (!refusal.empty()) {
        noticeAndWait(display, refusedNotice(refusal));
        return;
    }
    clearWindow(display.screen);
    showNotice(display, readingNotice);
    CollectedTexts collected = collectInto(display, files);
    ToList toList;
    sortInto(display, toList, collected, files);
    closeScratch(files.texts);
    closeScratch(files.sorted);
    if (!listTexts(display, toList)) {
        files.keep = true;
        return;
    }
    removeScratch(files.texts);
    removeScratch(files.sorted);
    statusLine(display, continuePrompt);
    waitKey(display);
}

}  // namespace vesk
