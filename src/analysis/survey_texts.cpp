/*
 * Gathers the different short recipient texts of active bulletins and puts them in order by one of
 * two routes. In the first, giveToSort buffers a line per text, sortTexts runs the external sort
 * from one file into another, and readLine with textOfLine turns its output back into texts.
 * flushTexts has to come before sortTexts, which works on the file handles and does not see
 * pending lines. The second, textsInByteOrder, collects in shares and sorts in memory.
 */
#include "analysis/survey_texts.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <new>
#include <optional>

#include "analysis/block_workers.hpp"
#include "directory/field_text.hpp"
#include "system/command.hpp"
#include "system/error_codes.hpp"
#include "system/file_handle.hpp"
#include "system/run_time_report.hpp"
#include "system/scratch_file.hpp"

namespace vesk {

namespace {

// The length first, so that texts of different lengths never share a key; a collected text has at
// most six characters, which leaves room for it.
std::uint64_t textKey(std::string_view text) {
    assert(text.size() <= toTextWidth);
    // "EU" becomes 0x024555: length 2, then 0x45 and 0x55. Six characters fill 48 bits with the
    // length above them; from eight on, the length would be shifted out and keys could collide.
    std::uint64_t key = text.size();
    for (const char c : text) key = (key << 8) | static_cast<unsigned char>(c);
    return key;
}

void sortFile(int input, int output) {
    const std::optional<std::string> sort = findOnPath("sort");
    if (!sort) fatalError(illegalFunctionCall, "sort: not found on PATH");
    const CommandOutcome outcome = runOnDescriptors(*sort, {"sort"}, input, output);
    if (outcome.startError != 0)
        fatalError(startErrorCode(outcome.startError), failureText(*sort, outcome));
    if (!outcome.succeeded()) fatalError(inputPastEndOfFile, failureText("sort", outcome));
}

// False at the end of the file.
bool refill(SortedReader& reader) {
    reader.chunk.resize(surveyBufferSize);
    const ssize_t got = readAll(reader.file.handle, reader.chunk.data(), reader.chunk.size());
    if (got < 0) fileError(reader.file.name, errno);
    reader.chunk.resize(static_cast<std::size_t>(got));
    reader.next = 0;
    return got > 0;
}

// The next byte without taking it, or -1 at the end of the file.
int peekByte(SortedReader& reader) {
    if (reader.next == reader.chunk.size() && !refill(reader)) return -1;
    // Through unsigned char a byte 0xFF comes back as 255 and cannot be mistaken for the -1 of the
    // end.
    return static_cast<unsigned char>(reader.chunk[reader.next]);
}

int takeByte(SortedReader& reader) {
    const int byte = peekByte(reader);
    if (byte >= 0) ++reader.next;
    return byte;
}

}  // namespace

std::string_view collectedText(const SurveyRecord& record) {
    return extractField(0, fieldView(record.recipientHead)).text;
}

bool isNewText(SeenTexts& seen, std::string_view text) {
    try {
        return seen.insert(textKey(text)).second;
    } catch (const std::bad_alloc&) {
        fatalError(outOfMemory);
    }
}

void flushTexts(TextsWriter& writer) {
    if (!writeAll(writer.file.handle, writer.pending)) fileError(writer.file.name, errno);
    writer.pending.clear();
}

void writeText(TextsWriter& writer, std::string_view text) {
    writer.pending += text;
    writer.pending += surveyLineEnd;
    if (writer.pending.size() >= surveyBufferSize) flushTexts(writer);
}

std::string sortLine(std::string_view text) {
    std::string line;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            line += '^';
            line += c == '\r' ? 'M' : 'J';
        } else {
            line += c;
        }
    }
    return line;
}

void giveToSort(TextsWriter& writer, CollectedTexts& collected, std::string_view text) {
    // readSortedTexts reads back this many lines, so both kinds of line are counted.
    collected.count += 1;
    if (text.find_first_of("\r\n") == std::string_view::npos) {
        writeText(writer, text);
        return;
    }
    try {
        const std::string line = sortLine(text);
        std::vector<std::string>& texts = collected.spelled[line];
        // Different texts can share a line: "A", CR, "^J" and "A^M", LF both become "A^M^J". Kept
        // in byte order, they are handed out by textOfLine from the front, here the one with the
        // CR first.
        texts.insert(std::upper_bound(texts.begin(), texts.end(), text), std::string{text});
        writeText(writer, line);
    } catch (const std::bad_alloc&) {
        fatalError(outOfMemory);
    }
}

void textOfLine(CollectedTexts& collected, std::string& line) {
    // A text that itself reads "A^MB" is written as it stands, and "A", CR, "B" gives the same
    // line. Of the two equal lines read back, the first takes the stored text; the second finds no
    // entry and stays "A^MB".
    const auto given = collected.spelled.find(line);
    if (given == collected.spelled.end()) return;
    std::vector<std::string>& texts = given->second;
    line = std::move(texts.front());
    texts.erase(texts.begin());
    // The entry goes with its last text, so front() above has a text to take whenever find
    // succeeds.
    if (texts.empty()) collected.spelled.erase(given);
}

namespace {

// Keys met lately, one a slot by a hash of the key: a directory has a few hundred different texts,
// so most bulletins find theirs here and skip the set. The empty text, key 0, is never looked up.
constexpr std::size_t recentSlots = 1024;
using RecentKeys = std::array<std::uint64_t, recentSlots>;

bool metLately(RecentKeys& recent, std::uint64_t key) {
    // The shift leaves the top ten bits of the product, 0 to 1023, one value per slot. A miss
    // overwrites the slot, so a key met earlier can be reported as not met; isNewText then
    // decides.
    std::uint64_t& slot = recent[(key * 0x9E3779B97F4A7C15ULL) >> 54];
    if (slot == key) return true;
    slot = key;
    return false;
}

// The texts first met in one share, each once, in the order they are met.
struct ShareTexts {
    SeenTexts seen;
    RecentKeys recent{};
    std::vector<std::string> texts;
};

void collectBlock(ShareTexts& part, const BlockRecords& records) {
    for (std::int64_t k = records.begin; k < records.end; ++k) {
        const SurveyRecord record = decodeSurveyRecord(heldRecord(*records.block, k));
        if (!isActiveBulletin(record)) continue;
        const std::string_view text = collectedText(record);
        if (text.empty() || metLately(part.recent, textKey(text))) continue;
        if (isNewText(part.seen, text)) part.texts.emplace_back(text);
    }
}

}  // namespace

// std::string compares its characters as unsigned bytes: the order of LC_ALL=C.
std::vector<std::string> textsInByteOrder(const MessageDirectory& directory,
                                          std::int64_t wholeRecords, int workers) {
    std::vector<std::string> texts;
    SeenTexts seen;
    try {
        passSharesInParts(directory, workers, PassRange{1, wholeRecords + 1}, ShareTexts{},
                          collectBlock, [&](const ShareTexts& part) {
                              for (const std::string& text : part.texts) {
                                  // Shares keep separate sets, so the same text can arrive from
                                  // several of them; this set lets the first through.
                                  if (isNewText(seen, text)) texts.push_back(text);
                              }
                          });
        std::sort(texts.begin(), texts.end());
    } catch (const std::bad_alloc&) {
        fatalError(outOfMemory);
    }
    return texts;
}

void sortTexts(SurveyFile texts, SurveyFile sorted) {
    rewindFile(texts.handle, texts.name);
    sortFile(texts.handle, sorted.handle);
    rewindFile(sorted.handle, sorted.name);
}

void readLine(SortedReader& reader, std::string& line) {
    // Tested before the line is cleared and read, so that an empty line, a CR straight away, is
    // told apart from the end of the file.
    if (peekByte(reader) < 0)
        fatalError(inputPastEndOfFile,
                   std::string{reader.file.name} + ": fewer lines than sort was given");
    line.clear();
    int byte = takeByte(reader);
    for (; byte >= 0 && byte != '\r'; byte = takeByte(reader)) {
        if (byte != 0) line += static_cast<char>(byte);
    }
    // The peek may refill the chunk when the CR was its last byte; next then points at the LF in
    // the new chunk, so stepping over it stays in range.
    if (byte == '\r' && peekByte(reader) == '\n') ++reader.next;
}

}  // namespace vesk
