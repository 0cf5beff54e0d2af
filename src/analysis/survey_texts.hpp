// The texts of the survey. F2's go through the system's sort: collected from the active bulletins,
// each different text once, into one file; sorted by sort into another; read back in sort's order,
// each once. --survey's are the same texts, each once, sorted here in byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/to_list.hpp"
#include "directory/message_directory.hpp"
#include "directory/message_pass.hpp"

namespace vesk {

// One of a survey's two files, open for reading and writing; `name` is the file the reports name.
struct SurveyFile {
    int handle = -1;
    const char* name = "";
};

// The text the survey takes from an active bulletin: the first six bytes of the recipient up to a
// NUL.
std::string_view collectedText(const SurveyRecord& record);

// The texts collected so far, each with its length packed into one number: a directory of millions
// of bulletins has a few hundred different texts, and sort need see each only once.
using SeenTexts = std::unordered_set<std::uint64_t>;
// True the first time a collected text (exact bytes) is met.
bool isNewText(SeenTexts& seen, std::string_view text);

inline constexpr std::string_view surveyLineEnd = "\r\n";
// The lines go to the system in writes of about this size, not one call per line.
inline constexpr std::size_t surveyBufferSize = 64 * 1024;

// The texts on their way to sort, one line each, ended by CR LF: `pending` holds the lines not yet
// handed to the system.
struct TextsWriter {
    SurveyFile file;
    std::string pending{};
};

// Adds the line, writing the pending lines out once they fill a buffer.
void writeText(TextsWriter& writer, std::string_view text);

// A CR or LF in a text would end sort's line, or the read-back's, inside it: such a text goes to
// sort as its line with each CR written ^M and each LF ^J, as --survey's text form writes them,
// and takes its place in sort's order as that line does. The list shows the text itself.
std::string sortLine(std::string_view text);

// What the survey gave sort: how many texts, and the texts given under another line than their
// own, by that line, each line's texts in byte order.
struct CollectedTexts {
    std::int64_t count = 0;
    std::map<std::string, std::vector<std::string>, std::less<>> spelled;
};

// Writes the text's line and counts it.
void giveToSort(TextsWriter& writer, CollectedTexts& collected, std::string_view text);
// Writes out the lines still pending.
void flushTexts(TextsWriter& writer);

// The survey's collection: records 1 to `wholeRecords` of the directory, the header included, or
// to the file's end if the server cuts it meanwhile (passBulletins). Each different text goes to
// `texts` once, as one line, where it first appears; `eachBulletin(k)` is told the number of every
// active bulletin once its text is taken. Returns what was written.
template <typename EachBulletin>
CollectedTexts collectTexts(MessageDirectory& directory, std::int64_t wholeRecords,
                            SurveyFile texts, EachBulletin eachBulletin) {
    TextsWriter writer{texts};
    writer.pending.reserve(surveyBufferSize + 2 * toTextWidth + surveyLineEnd.size());
    SeenTexts seen;
    CollectedTexts collected;
    passBulletins(directory, wholeRecords,
                  [&](std::int64_t currentRecord, const SurveyRecord& record) {
                      const std::string_view text = collectedText(record);
                      if (isNewText(seen, text)) giveToSort(writer, collected, text);
                      eachBulletin(currentRecord);
                  });
    flushTexts(writer);
    return collected;
}

// Every different text of the survey's collection over records 1 to `wholeRecords`, once each, as
// its bytes, in byte order (the order of `LC_ALL=C sort`), the empty text left out as F2 leaves it
// out. Sorted here, not by the system's sort: a script is given every text exactly, whatever
// bytes it holds (CR and LF included), in the same order on every machine, and no file or child
// is left behind by an interrupted run. With `workers`, each collects the texts of its share and
// the shares' texts are taken in the file's order (passShares).
std::vector<std::string> textsInByteOrder(const MessageDirectory& directory,
                                          std::int64_t wholeRecords, int workers = 0);

// Runs the system's sort, found on PATH, from `texts` read from its start into `sorted`, and turns
// `sorted` back to its start for reading. A sort that cannot be started is a command that cannot
// be run; one that fails or is killed gives what reading its output back would give.
void sortTexts(SurveyFile texts, SurveyFile sorted);

// Sort's output as it is read back: `chunk` holds the bytes read, `next` the first unused.
struct SortedReader {
    SurveyFile file;
    std::string chunk{};
    std::size_t next = 0;
};

// The next sorted line: its bytes up to the CR, a LF right after the CR skipped, NUL bytes
// dropped. Past the last line, "Input past end of file". The line is kept whole: a recipient with
// a line feed in it comes back from sort split and joined with its neighbour, longer than any
// text collected.
void readLine(SortedReader& reader, std::string& line);

// The text a sorted line stands for: the next text given under that line, taken from
// `collected`, else the line itself.
void textOfLine(CollectedTexts& collected, std::string& line);

// The read-back: the lines of `sorted` for the texts that sort was given, each turned back into
// its text. Each text was given once; should a sort return copies of a line, they follow each
// other, so `each(text)` is given every text that differs from the one before it. The first is
// compared with the empty text, so an empty text at the start is never handed on. `eachLine(k)`
// is told the number of every line read, from 1.
template <typename Each, typename EachLine>
void readSortedTexts(SurveyFile sorted, CollectedTexts& collected, Each each, EachLine eachLine) {
    SortedReader reader{sorted};
    std::string previousText;
    std::string line;
    for (std::int64_t k = 1; k <= collected.count; ++k) {
        readLine(reader, line);
        textOfLine(collected, line);
        if (line != previousText) {
            each(std::string_view{line});
            previousText = line;
        }
        eachLine(k);
    }
}

}  // namespace vesk
