/*
 * Carries the survey's two scratch files from creation to removal. Each file's `made` flag tells
 * the destructor whether there is still something to clean up, so a survey that stops halfway
 * removes just what it created, unless `keep` is set.
 */
#include "analysis/survey_files.hpp"

#include "system/run_time_report.hpp"
#include "system/scratch_file.hpp"
#include "system/signal_cleanup.hpp"

namespace vesk {

namespace {

void closeScratch(ScratchFile& scratch) {
    const int error = scratch.file.reset();
    if (error != 0) fileError(scratch.name, error);
}

void removeScratch(ScratchFile& scratch) {
    forgetRemoval(scratch.name);
    // Cleared so that the destructor passes over this file.
    scratch.made = false;
    removeOwnFile(scratch.name, scratch.identity);
}

}  // namespace

LockAttempt lockSurvey() {
    return lockDirectory(surveyLockName);
}

SurveyFiles::~SurveyFiles() {
    for (ScratchFile* scratch : {&texts, &sorted}) {
        if (!scratch->made) continue;
        // Kept files are forgotten too, or a later ending signal would still remove them.
        forgetRemoval(scratch->name);
        if (!keep) removeIfSame(scratch->name, scratch->identity);
    }
}

std::string makeScratch(ScratchFile& scratch) {
    // Held until return, so no ending signal falls between creating the file and registering its
    // removal.
    const EndingSignalsHeld held;
    std::string refusal;
    scratch.file = createScratchFile(scratch.name, refusal);
    if (!refusal.empty()) return refusal;
    scratch.identity = identityOf(scratch.file.get(), scratch.name);
    scratch.made = true;
    removeOnSignal(scratch.name, scratch.identity);
    return "";
}

std::string makeSurveyFiles(SurveyFiles& files) {
    std::string refusal = makeScratch(files.texts);
    // If this one is refused, the first stays `made` for the destructor.
    if (refusal.empty()) refusal = makeScratch(files.sorted);
    return refusal;
}

void sortSurveyTexts(SurveyFiles& files) {
    sortTexts(surveyFile(files.texts), surveyFile(files.sorted));
}

void closeSurveyFiles(SurveyFiles& files) {
    closeScratch(files.texts);
    closeScratch(files.sorted);
}

void removeSurveyFiles(SurveyFiles& files) {
    removeScratch(files.texts);
    removeScratch(files.sorted);
}

}  // namespace vesk
