// The F2 survey: the "To" texts of the active bulletins, sorted by the system's sort command and
// listed once each, fifty to a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "directory/message_directory.hpp"
#include "terminal/display.hpp"

namespace vesk {

inline constexpr const char* surveyFileName = "tofields";
inline constexpr const char* sortedFileName = "tofields.srt";

// The survey's rule, which --survey follows too. The records it takes: type "B", status neither
// "A" nor "K". The text it takes from each: the first six bytes of the recipient up to a NUL.
bool isActiveBulletin(const SurveyRecord& record);
std::string_view collectedText(const SurveyRecord& record);
// The texts collected so far, each with its length packed into one number: a directory of millions
// of bulletins has a few hundred different texts, and sort need see each only once.
using SeenTexts = std::unordered_set<std::uint64_t>;
// True the first time a collected text (exact bytes) is met.
bool isNewText(SeenTexts& seen, std::string_view text);

// The survey's pass: records 1 to `wholeRecords`, the header included, or to the file's end if the
// server cuts it meanwhile. `each(k, text)` is given the number and the collected text of every
// record that the survey's rule takes.
template <typename Each>
void passBulletins(MessageDirectory& directory, std::int64_t wholeRecords, Each each) {
    RecordBlock block;
    for (std::int64_t currentRecord = 1; currentRecord <= wholeRecords; ++currentRecord) {
        const auto bytes = passRecord(directory, block, currentRecord);
        if (!bytes) break;
        const SurveyRecord record = decodeSurveyRecord(*bytes);
        if (isActiveBulletin(record)) each(currentRecord, collectedText(record));
    }
}

// The texts on their way to sort, one line each, ended by CR LF: `pending` holds the lines not yet
// handed to the system; `name` is the file the reports name.
struct TextsWriter {
    int handle = -1;
    const char* name = surveyFileName;
    std::string pending{};
};

// Adds the text's line, writing the pending lines out once they fill a buffer.
void writeText(TextsWriter& writer, std::string_view text);
// Writes out the lines still pending.
void flushTexts(TextsWriter& writer);

// Runs the system's sort, found on PATH, from one open file to another and checks how it ended.
void sortFile(int input, int output);

// Sort's output as it is read back: `chunk` holds the bytes read, `next` the first unused; `name`
// is the file the reports name.
struct SortedReader {
    int handle = -1;
    const char* name = sortedFileName;
    std::string chunk{};
    std::size_t next = 0;
};

// The next sorted line: its bytes up to the CR, a LF right after the CR skipped, NUL bytes
// dropped. Past the last line, "Input past end of file".
void readLine(SortedReader& reader, std::string& line);

// Always comes back to its caller, after the last page or ESC at a page prompt.
void toFieldSurvey(Display& display);

}  // namespace vesk
