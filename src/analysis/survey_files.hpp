// The survey's files on F2: the collected texts and what sort returns, two scratch files in the
// current directory, under a lock that keeps a second copy of the program's survey away from
// them. What the survey made is removed again when it fails, or when an ending signal comes
// (system/signal_cleanup), but only while the name still refers to it; a finished survey removes
// the files itself, and one left at a page prompt keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/survey_texts.hpp"
#include "analysis/to_list.hpp"
#include "directory/message_directory.hpp"
#include "directory/record_counter.hpp"
#include "system/file_handle.hpp"
#include "system/file_removal.hpp"
#include "system/lock_file.hpp"

namespace vesk {

inline constexpr const char* surveyFileName = "tofields";
inline constexpr const char* sortedFileName = "tofields.srt";
inline constexpr const char* surveyLockName = "tofields.lck";

// The lock; nothing while another copy's survey holds it; or what refuses it.
LockAttempt lockSurvey();

// One scratch file of the survey, and which file it is, whatever its name refers to later.
struct ScratchFile {
    const char* name;
    FileHandle file{};
    FileIdentity identity{};
    bool made = false;
};

struct SurveyFiles {
    ScratchFile texts{surveyFileName};   // the collected texts
    ScratchFile sorted{sortedFileName};  // what sort returned
    bool keep = false;                   // left at a page prompt: the files stay

    SurveyFiles() = default;
    SurveyFiles(const SurveyFiles&) = delete;
    SurveyFiles& operator=(const SurveyFiles&) = delete;
    ~SurveyFiles();
};

// Makes the file, with no moment in which it is there and an ending signal would leave it.
// Returns what stopped the file from being made, or nothing.
std::string makeScratch(ScratchFile& scratch);

// Both files, made before the survey starts, so that a name another user has taken stops it
// there. Returns what stopped it, or nothing.
std::string makeSurveyFiles(SurveyFiles& files);

inline SurveyFile surveyFile(const ScratchFile& scratch) {
    return SurveyFile{scratch.file.get(), scratch.name};
}

// Collects into the texts' file records 1 to the last complete one at the start of the pass, the
// header included, or to the file's end if the server cuts it meanwhile. `eachBulletin(k)` is told
// the record of every active bulletin. Returns the different texts collected.
template <typename EachBulletin>
CollectedTexts collectSurveyTexts(SurveyFiles& files, EachBulletin eachBulletin) {
    MessageDirectory directory = openDirectory();
    const std::int64_t records = wholeRecords(directory);
    requireCountable(records);
    CollectedTexts collected =
        collectTexts(directory, records, surveyFile(files.texts), eachBulletin);
    closeDirectory(directory);
    return collected;
}

// The system's sort reads the texts and writes the sorted file through handles that the survey
// opened itself; a sort that fails never leads to a listing.
void sortSurveyTexts(SurveyFiles& files);

// The sorted texts back into the list, each once; `eachLine(k)` is told every line read.
template <typename EachLine>
void readSurveyTexts(SurveyFiles& files, CollectedTexts& collected, ToList& toList,
                     EachLine eachLine) {
    readSortedTexts(
        surveyFile(files.sorted), collected,
        [&toList](std::string_view text) { appendText(toList, text); }, eachLine);
}

// Both files closed, a failing close reported as the file's error.
void closeSurveyFiles(SurveyFiles& files);
// The last step of a finished survey: its own files go, and nothing else.
void removeSurveyFiles(SurveyFiles& files);

}  // namespace vesk
