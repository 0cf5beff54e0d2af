#include "program/script_modes.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "directory/message_directory.hpp"
#include "model/cp437.hpp"
#include "program/list_lines.hpp"
#include "program/message_fields.hpp"
#include "program/script_output.hpp"
#include "program/stats_figures.hpp"
#include "system/anonymous_file.hpp"
#include "system/error_codes.hpp"
#include "system/file_handle.hpp"
#include "system/run_time_report.hpp"
#include "system/scratch_file.hpp"
#include "terminal/program_end.hpp"
#include "views/analysis.hpp"
#include "views/message_pass.hpp"
#include "views/to_field_survey.hpp"

namespace vesk {

namespace {

// The whole messages the file holds now, for the line that says a position is not among them.
std::int64_t messagesNow(const MessageDirectory& directory) {
    return std::max<std::int64_t>(directoryLength(directory) / recordLength - 1, 0);
}

int refusePosition(std::int64_t position, std::int64_t messages) {
    std::fprintf(stderr, "vesk: no message %lld in %s, which holds %lld\n",
                 static_cast<long long>(position), directoryFileName,
                 static_cast<long long>(messages));
    return 2;
}

// The files of --survey have no name; the reports call them by what they hold.
constexpr const char* surveyTextsName = "the survey's texts";
constexpr const char* sortOutputName = "sort's output";

// F2's collection: records 1 to the last whole one when the pass begins, the header included, or to
// the file's end if the server cuts it meanwhile. Each text that the survey's rule takes is written
// once, as one line, where it first appears. Returns how many texts were written.
std::int64_t collectSurveyTexts(int texts) {
    MessageDirectory directory = openDirectory();
    const std::int64_t wholeRecords = directoryLength(directory) / recordLength;
    SeenTexts seen;
    TextsWriter writer{texts, surveyTextsName};
    std::int64_t count = 0;
    passBulletins(directory, wholeRecords, [&](std::int64_t, std::string_view text) {
        if (!isNewText(seen, text)) return;
        writeText(writer, text);
        count += 1;
    });
    flushTexts(writer);
    return count;
}

// F2's listing: the copies of a text follow each other once sorted, so each is written once; an
// empty text equals the empty one the listing starts from and is never written.
void listSortedTexts(ScriptOutput& output, SortedReader& reader, std::int64_t count, bool json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::string previousText;
    std::string line;
    for (std::int64_t i = 0; i < count; ++i) {
        readLine(reader, line);
        if (line == previousText) continue;
        previousText = line;
        if (json) {
            list.push_back(cp437Unicode(line));
        } else {
            emit(output, cp437Caret(line) + "\n");
        }
    }
    if (json) emit(output, list.dump() + "\n");
}

}  // namespace

int runStats(StatsForm form) {
    return answer([form](ScriptOutput& output) {
        MessageDirectory directory = openDirectory();
        const DirectoryTotals result = totalDirectory(directory);
        switch (form) {
            case StatsForm::json:
                emit(output, statsObject(result).dump() + "\n");
                break;
            case StatsForm::openMetrics:
                emit(output, statsOpenMetrics(result));
                break;
            case StatsForm::text:
                emit(output, statsLines(result));
                break;
        }
        return 0;
    });
}

int runList(bool json) {
    return answer([json](ScriptOutput& output) {
        MessageDirectory directory = openDirectory();
        ListLines listLines{json};
        std::string& lines = gatheredText(listLines);
        lines.reserve(listChunk + listChunk / 8);
        const auto writeLine = [&](std::int64_t currentRecord, RecordBytes bytes) {
            appendListLine(listLines, currentRecord - 1, bytes);
            lines += '\n';
            if (lines.size() >= listChunk) {
                emit(output, lines);
                lines.clear();
            }
            return output.error == 0;
        };
        passMessages(
            directory, [](std::int64_t) {}, writeLine);
        emit(output, lines);
        return 0;
    });
}

int runShow(std::int64_t position, bool json) {
    return answer([position, json](ScriptOutput& output) {
        MessageDirectory directory = openDirectory();
        const bool inRange = position >= 1 && position < std::numeric_limits<std::int64_t>::max();
        if (!inRange || !readRecord(directory, position + 1)) {
            return refusePosition(position, messagesNow(directory));
        }
        const MessageFields fields = messageFields(position, decodeRecord(directory.buffer));
        emit(output, json ? messageObject(fields).dump(2) + "\n" : messageLines(fields));
        return 0;
    });
}

int runSurvey(bool json) {
    return answer([json](ScriptOutput& output) {
        const FileHandle texts = anonymousFile();
        const std::int64_t count = collectSurveyTexts(texts.get());
        rewindFile(texts.get(), surveyTextsName);
        const FileHandle sorted = anonymousFile();
        sortFile(texts.get(), sorted.get());
        rewindFile(sorted.get(), sortOutputName);
        SortedReader reader{sorted.get(), sortOutputName};
        listSortedTexts(output, reader, count, json);
        return 0;
    });
}

}  // namespace vesk
