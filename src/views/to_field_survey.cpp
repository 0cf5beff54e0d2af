#include "views/to_field_survey.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "directory/field_text.hpp"
#include "directory/message_directory.hpp"
#include "model/colour_roles.hpp"
#include "system/command.hpp"
#include "system/error_codes.hpp"
#include "system/file_handle.hpp"
#include "system/file_removal.hpp"
#include "system/run_time_report.hpp"
#include "system/scratch_file.hpp"
#include "views/record_pass.hpp"
#include "views/status_bar.hpp"
#include "views/to_list.hpp"

namespace vesk {

namespace {

constexpr std::string_view readingNotice = "One moment please, reading...";
constexpr std::string_view sortingNotice = "One moment please, sorting...";
constexpr std::string_view foundText = "Found";
constexpr std::string_view countText = "different fields in current use.";

constexpr int listRow = 7;
constexpr int countRow = 22;
constexpr float pageLength = 50;

// One system call per line would dominate a pass over a directory of a million messages.
constexpr std::size_t bufferSize = 64 * 1024;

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

constexpr std::string_view surveyLineEnd = "\r\n";

// False at the end of the file.
bool refill(SortedReader& reader) {
    reader.chunk.resize(bufferSize);
    const ssize_t got = readAll(reader.handle, reader.chunk.data(), reader.chunk.size());
    if (got < 0) fileError(reader.name, errno);
    reader.chunk.resize(static_cast<std::size_t>(got));
    reader.next = 0;
    return got > 0;
}

// The next byte without taking it, or -1 at the end of the file.
int peekByte(SortedReader& reader) {
    if (reader.next == reader.chunk.size() && !refill(reader)) return -1;
    return static_cast<unsigned char>(reader.chunk[reader.next]);
}

int takeByte(SortedReader& reader) {
    const int byte = peekByte(reader);
    if (byte >= 0) ++reader.next;
    return byte;
}

}  // namespace

void flushTexts(TextsWriter& writer) {
    if (!writeAll(writer.handle, writer.pending)) fileError(writer.name, errno);
    writer.pending.clear();
}

void writeText(TextsWriter& writer, std::string_view text) {
    writer.pending += text;
    writer.pending += surveyLineEnd;
    if (writer.pending.size() >= bufferSize) flushTexts(writer);
}

// A CR ends the line and a LF right after it belongs to the line end; NUL bytes are dropped. The
// line is kept whole: a recipient with a line feed in it comes back from sort split and joined
// with its neighbour, longer than any text collected.
void readLine(SortedReader& reader, std::string& line) {
    if (peekByte(reader) < 0)
        fatalError(inputPastEndOfFile,
                   std::string{reader.name} + ": fewer lines than sort was given");
    line.clear();
    int byte = takeByte(reader);
    for (; byte >= 0 && byte != '\r'; byte = takeByte(reader)) {
        if (byte != 0) line += static_cast<char>(byte);
    }
    if (byte == '\r' && peekByte(reader) == '\n') ++reader.next;
}

bool isActiveBulletin(const SurveyRecord& record) {
    return record.type == 'B' && record.status != 'A' && record.status != 'K';
}

std::string_view collectedText(const SurveyRecord& record) {
    return extractField(0, fieldView(record.recipientHead)).text;
}

// A sort that cannot be started is a command that cannot be run; one that fails or is killed gives
// what reading its output back would give.
void sortFile(int input, int output) {
    const std::optional<std::string> sort = findOnPath("sort");
    if (!sort) fatalError(illegalFunctionCall, "sort: not found on PATH");
    const CommandOutcome outcome = runOnDescriptors(*sort, {"sort"}, input, output);
    if (outcome.startError != 0)
        fatalError(startErrorCode(outcome.startError), failureText(*sort, outcome));
    if (!outcome.succeeded()) fatalError(inputPastEndOfFile, failureText("sort", outcome));
}

namespace {

// The length first, so that texts of different lengths never share a key; a collected text has at
// most six characters, which leaves room for it.
std::uint64_t textKey(std::string_view text) {
    assert(text.size() <= toTextWidth);
    std::uint64_t key = text.size();
    for (const char c : text) key = (key << 8) | static_cast<unsigned char>(c);
    return key;
}

}  // namespace

bool isNewText(SeenTexts& seen, std::string_view text) {
    try {
        return seen.insert(textKey(text)).second;
    } catch (const std::bad_alloc&) {
        fatalError(outOfMemory);
    }
}

namespace {

// The list grows with the texts collected, however many bulletins the directory holds now.
std::size_t placeFor(ToList& list, float number) {
    const auto index = static_cast<std::size_t>(number);
    if (index >= list.entries.size()) {
        try {
            list.entries.resize(index + 1);
        } catch (const std::bad_alloc&) {
            fatalError(outOfMemory);
        }
    }
    return index;
}

// Records 1 to the last complete one at the start of the pass, the header included, or to the
// file's end if the server cuts it meanwhile. Each different text goes to the list and to
// "tofields" once, where it first appears. Returns the number of different texts.
float collectTexts(Display& display, ToList& toList, SurveyFiles& files) {
    files.texts = createScratchFile(surveyFileName);
    files.textsMade = true;
    TextsWriter scratch{files.texts.get(), surveyFileName};
    scratch.pending.reserve(bufferSize + toTextWidth + surveyLineEnd.size());
    MessageDirectory directory = openDirectory();
    const std::int64_t wholeRecords = directoryLength(directory) / recordLength;
    requireCountable(wholeRecords);
    SeenTexts seen;
    float surveyCount = 1;
    passBulletins(directory, wholeRecords, [&](std::int64_t currentRecord, std::string_view text) {
        if (isNewText(seen, text)) {
            assignText(toList, placeFor(toList, surveyCount), text);
            writeText(scratch, text);
            surveyCount += 1;
        }
        // Exact: requireCountable keeps every record number within a float's whole numbers.
        showProgress(display, static_cast<float>(currentRecord));
    });
    flushTexts(scratch);
    closeDirectory(directory);
    return surveyCount - 1;
}

// The system's sort, found on PATH, reads "tofields" and writes "tofields.srt" through handles
// that the survey opened itself; a sort that fails never leads to a listing.
void runSort(Display& display, SurveyFiles& files) {
    rewindFile(files.texts.get(), surveyFileName);
    files.sorted = createScratchFile(sortedFileName);
    files.sortedMade = true;
    display.console.flush(display.screen);
    sortFile(files.texts.get(), files.sorted.get());
    // The sort may have written to the terminal itself.
    display.console.redrawAll();
}

void closeScratch(FileHandle& file, const char* name) {
    const int error = file.reset();
    if (error != 0) fileError(name, error);
}

// The sorted lines come back into the same entries of the list.
void sortTexts(Display& display, ToList& toList, float count, SurveyFiles& files) {
    clearWindow(display.screen);
    showNotice(display, sortingNotice);
    runSort(display, files);
    rewindFile(files.sorted.get(), sortedFileName);
    SortedReader sorted{files.sorted.get(), sortedFileName};
    std::string line;
    for (float entry = 1; entry <= count; entry += 1) {
        readLine(sorted, line);
        assignText(toList, placeFor(toList, entry), line);
        showProgress(display, entry);
    }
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

// Each text was given to sort once; should a sort return copies of a line, they follow each other
// and are printed once all the same. Empty texts equal
// the empty text the listing starts from and are never shown. Returns false when ESC answered a
// page prompt.
bool listTexts(Display& display, const ToList& toList, float count) {
    TextScreen& screen = display.screen;
    clearWindow(screen);
    float pageItems = 0;
    float distinctCount = 0;
    std::string_view previousText;
    startPage(screen);
    const auto last = static_cast<std::size_t>(count);
    for (std::size_t i = 1; i <= last; ++i) {
        const std::string_view text = textAt(toList, i);
        if (text != previousText) {
            putText(screen, text, Ending::nextZone);
            previousText = text;
            distinctCount += 1;
            pageItems += 1;
        }
        if (pageItems == pageLength) {
            if (!pagePrompt(display)) return false;
            pageItems = 0;
        }
    }
    showCount(screen, distinctCount);
    return true;
}

}  // namespace

void toFieldSurvey(Display& display) {
    clearWindow(display.screen);
    showNotice(display, readingNotice);
    SurveyFiles files;
    files.lock = lockCurrentDirectory(anotherSurvey);
    ToList toList;
    const float count = collectTexts(display, toList, files);
    sortTexts(display, toList, count, files);
    closeScratch(files.texts, surveyFileName);
    closeScratch(files.sorted, sortedFileName);
    if (!listTexts(display, toList, count)) {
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
