#include "views/to_field_survey.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "directory/field_text.hpp"
#include "directory/message_directory.hpp"
#include "model/colour_roles.hpp"
#include "system/system_services.hpp"
#include "views/record_pass.hpp"
#include "views/status_bar.hpp"
#include "views/to_list.hpp"

namespace vesk {

namespace {

constexpr std::string_view readingNotice = "One moment please, reading...";
constexpr std::string_view sortingNotice = "One moment please, sorting...";
constexpr std::string_view foundText = "Found";
constexpr std::string_view countText = "different fields in current use.";
constexpr std::string_view lineEnd = "\r\n";

constexpr int listRow = 7;
constexpr int countRow = 22;
constexpr float pageLength = 50;

// One system call per line would dominate a pass over a directory of a million messages.
constexpr std::size_t bufferSize = 64 * 1024;

std::string sortCommandLine() {
    return std::string{"sort < "} + surveyFileName + " > " + sortedFileName;
}

// "tofields" as it is being written: the lines not yet handed to the system wait in `pending`.
struct ScratchWriter {
    int handle = -1;
    std::string pending;

    ScratchWriter() = default;
    ScratchWriter(const ScratchWriter&) = delete;
    ScratchWriter& operator=(const ScratchWriter&) = delete;
    ~ScratchWriter() {
        if (handle >= 0) ::close(handle);
    }
};

// "tofields.srt" as it is being read back: `chunk` holds the bytes read, `next` the first unused.
struct SortedReader {
    int handle = -1;
    std::string chunk;
    std::size_t next = 0;

    SortedReader() = default;
    SortedReader(const SortedReader&) = delete;
    SortedReader& operator=(const SortedReader&) = delete;
    ~SortedReader() {
        if (handle >= 0) ::close(handle);
    }
};

void openScratch(ScratchWriter& writer) {
    writer.handle = ::open(surveyFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (writer.handle < 0) fatalError(writeOpenErrorCode(errno));
    writer.pending.reserve(bufferSize + toTextWidth + lineEnd.size());
}

void drain(ScratchWriter& writer) {
    std::string_view rest = writer.pending;
    while (!rest.empty()) {
        const ssize_t done = ::write(writer.handle, rest.data(), rest.size());
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) fatalError(writeErrorCode(errno));
        if (done == 0) fatalError(diskFull);
        rest.remove_prefix(static_cast<std::size_t>(done));
    }
    writer.pending.clear();
}

void writeLine(ScratchWriter& writer, std::string_view text) {
    writer.pending += text;
    writer.pending += lineEnd;
    if (writer.pending.size() >= bufferSize) drain(writer);
}

// A file system may report a failed write only when the file is closed.
void closeScratch(ScratchWriter& writer) {
    drain(writer);
    const int handle = std::exchange(writer.handle, -1);
    if (::close(handle) != 0 && errno != EINTR) fatalError(writeErrorCode(errno));
}

void openSorted(SortedReader& reader) {
    reader.handle = ::open(sortedFileName, O_RDONLY | O_CLOEXEC);
    if (reader.handle < 0) fatalError(errno == ENOENT ? fileNotFound : writeOpenErrorCode(errno));
}

// False at the end of the file.
bool refill(SortedReader& reader) {
    reader.chunk.resize(bufferSize);
    ssize_t got = 0;
    do {
        got = ::read(reader.handle, reader.chunk.data(), reader.chunk.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) fatalError(pathFileAccessError);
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

// A CR ends the line and a LF right after it belongs to the line end; NUL bytes are dropped. The
// sorted lines are the lines this survey wrote, six characters at most; anything longer can only
// come from a foreign sort and is cut to what an entry holds.
void readLine(SortedReader& reader, ToEntry& entry) {
    if (peekByte(reader) < 0) fatalError(inputPastEndOfFile);
    entry.length = 0;
    int byte = takeByte(reader);
    for (; byte >= 0 && byte != '\r'; byte = takeByte(reader)) {
        if (byte == 0 || entry.length == toTextWidth) continue;
        entry.text[entry.length++] = static_cast<char>(byte);
    }
    if (byte == '\r' && peekByte(reader) == '\n') ++reader.next;
}

// The list grows with the texts collected, however many bulletins the directory holds now.
ToEntry& entryAt(ToList& list, float number) {
    const auto index = static_cast<std::size_t>(number);
    if (index >= list.size()) {
        try {
            list.resize(index + 1);
        } catch (const std::bad_alloc&) {
            fatalError(outOfMemory);
        }
    }
    return list[index];
}

bool isActiveBulletin(const SurveyRecord& record) {
    return record.type == 'B' && record.status != 'A' && record.status != 'K';
}

// Records 1 to the last complete one at the start of the pass, the header included. Returns the
// number of texts collected.
float collectTexts(Display& display, ToList& toList) {
    ScratchWriter scratch;
    openScratch(scratch);
    MessageDirectory directory = openDirectory();
    const std::int64_t wholeRecords = directoryLength(directory) / recordLength;
    requireCountable(wholeRecords);
    const auto recordLimit = static_cast<float>(wholeRecords);
    float surveyCount = 1;
    for (float currentRecord = 1; currentRecord <= recordLimit; currentRecord += 1) {
        readRecord(directory, static_cast<std::int64_t>(currentRecord));
        const SurveyRecord record = decodeSurveyRecord(directory.buffer);
        if (!isActiveBulletin(record)) continue;
        const std::string_view text = extractField(0, fieldView(record.recipientHead)).text;
        entryAt(toList, surveyCount).assign(text);
        writeLine(scratch, text);
        surveyCount += 1;
        showProgress(display, currentRecord);
    }
    closeScratch(scratch);
    closeDirectory(directory);
    return surveyCount - 1;
}

// The system's sort puts the lines in order; they come back into the same entries of the list.
void sortTexts(Display& display, ToList& toList, float count) {
    clearWindow(display.screen);
    showNotice(display, sortingNotice);
    runCommand(display, sortCommandLine());
    SortedReader sorted;
    openSorted(sorted);
    for (float entry = 1; entry <= count; entry += 1) {
        readLine(sorted, entryAt(toList, entry));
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

// The copies of a text follow each other once sorted, so each is printed once. Empty texts equal
// the empty text the listing starts from and are never shown. Returns false when ESC answered a
// page prompt.
bool listTexts(Display& display, const ToList& toList, float count) {
    TextScreen& screen = display.screen;
    clearWindow(screen);
    float pageItems = 0;
    float distinctCount = 0;
    ToEntry previousText{};
    startPage(screen);
    const auto last = static_cast<std::size_t>(count);
    for (std::size_t i = 1; i <= last; ++i) {
        const ToEntry& entry = toList[i];
        if (entry.view() != previousText.view()) {
            putText(screen, entry.view(), Ending::nextZone);
            previousText = entry;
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
    ToList toList;
    const float count = collectTexts(display, toList);
    sortTexts(display, toList, count);
    if (!listTexts(display, toList, count)) return;
    removeFile(surveyFileName);
    removeFile(sortedFileName);
    statusLine(display, continuePrompt);
    waitKey(display);
}

}  // namespace vesk
