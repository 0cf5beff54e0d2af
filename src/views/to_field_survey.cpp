#include "views/to_field_survey.hpp"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/survey_texts.hpp"
#include "analysis/to_list.hpp"
#include "directory/message_directory.hpp"
#include "directory/record_counter.hpp"
#include "model/colour_roles.hpp"
#include "system/file_handle.hpp"
#include "system/file_removal.hpp"
#include "system/run_time_report.hpp"
#include "system/scratch_file.hpp"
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

constexpr std::string_view anotherSurvey =
    "tofields: another survey is in progress in this directory";

// The scratch files of one survey, under the lock that keeps a second copy of the program away
// from them. The files the survey made are removed again when it fails; a finished survey removes
// them itself, and one left at a page prompt keeps them.
struct SurveyFiles {
    FileHandle lock;
    FileHandle texts;   // "tofields", the collected texts
    FileHandle sorted;  // "tofields.srt", what sort returned
    bool textsMade = false;
    bool sortedMade = false;
    bool keep = false;

    SurveyFiles() = default;
    SurveyFiles(const SurveyFiles&) = delete;
    SurveyFiles& operator=(const SurveyFiles&) = delete;
    ~SurveyFiles() {
        if (keep) return;
        if (textsMade) ::unlink(surveyFileName);
        if (sortedMade) ::unlink(sortedFileName);
    }
};

// Records 1 to the last complete one at the start of the pass, the header included, or to the
// file's end if the server cuts it meanwhile. Returns the number of different texts collected.
std::int64_t collectInto(Display& display, SurveyFiles& files) {
    files.texts = createScratchFile(surveyFileName);
    files.textsMade = true;
    MessageDirectory directory = openDirectory();
    const std::int64_t records = wholeRecords(directory);
    requireCountable(records);
    const std::int64_t count =
        collectTexts(directory, records, SurveyFile{files.texts.get(), surveyFileName},
                     [&display](std::int64_t currentRecord) {
                         // Exact: requireCountable keeps every record number within a float's whole
                         // numbers.
                         showProgress(display, static_cast<float>(currentRecord));
                     });
    closeDirectory(directory);
    return count;
}

// The system's sort reads "tofields" and writes "tofields.srt" through handles that the survey
// opened itself; a sort that fails never leads to a listing. The sorted texts come back into the
// list, each once.
void sortInto(Display& display, ToList& toList, std::int64_t count, SurveyFiles& files) {
    clearWindow(display.screen);
    showNotice(display, sortingNotice);
    files.sorted = createScratchFile(sortedFileName);
    files.sortedMade = true;
    display.console.flush(display.screen);
    const SurveyFile sorted{files.sorted.get(), sortedFileName};
    sortTexts(SurveyFile{files.texts.get(), surveyFileName}, sorted);
    // The sort may have written to the terminal itself.
    display.console.redrawAll();
    readSortedTexts(
        sorted, count, [&toList](std::string_view text) { appendText(toList, text); },
        [&display](std::int64_t line) { showProgress(display, static_cast<float>(line)); });
}

void closeScratch(FileHandle& file, const char* name) {
    const int error = file.reset();
    if (error != 0) fileError(name, error);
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
    clearWindow(display.screen);
    showNotice(display, readingNotice);
    SurveyFiles files;
    files.lock = lockCurrentDirectory(anotherSurvey);
    const std::int64_t count = collectInto(display, files);
    ToList toList;
    sortInto(display, toList, count, files);
    closeScratch(files.texts, surveyFileName);
    closeScratch(files.sorted, sortedFileName);
    if (!listTexts(display, toList)) {
        files.keep = true;
        return;
    }
    removeFile(surveyFileName);
    files.textsMade = false;
    removeFile(sortedFileName);
    files.sortedMade = false;
    statusLine(display, continuePrompt);
    waitKey(display);
}

}  // namespace vesk
