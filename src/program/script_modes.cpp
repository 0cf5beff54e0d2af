#include "program/script_modes.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/message_fields.hpp"
#include "analysis/message_filter.hpp"
#include "analysis/message_line.hpp"
#include "analysis/survey_texts.hpp"
#include "analysis/totals.hpp"
#include "directory/message_directory.hpp"
#include "directory/message_pass.hpp"
#include "model/cp437.hpp"
#include "program/script_output.hpp"
#include "program/stats_figures.hpp"
#include "system/anonymous_file.hpp"
#include "system/error_codes.hpp"
#include "system/file_handle.hpp"
#include "system/program_end.hpp"

namespace vesk {

namespace {

int refusePosition(std::int64_t position, std::int64_t messages) {
    std::fprintf(stderr, "vesk: no message %lld in %s, which holds %lld\n",
                 static_cast<long long>(position), directoryFileName,
                 static_cast<long long>(messages));
    return 2;
}

// The files of --survey have no name; the reports call them by what they hold.
constexpr const char* surveyTextsName = "the survey's texts";
constexpr const char* sortOutputName = "sort's output";

// F2's listing, each text once, as text lines or one JSON array.
void listSortedTexts(ScriptOutput& output, SurveyFile sorted, std::int64_t count, bool json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    readSortedTexts(
        sorted, count,
        [&](std::string_view text) {
            if (json) {
                list.push_back(cp437Unicode(text));
            } else {
                emit(output, cp437Caret(text) + "\n");
            }
        },
        [](std::int64_t) {});
    if (json) emit(output, list.dump() + "\n");
}

}  // namespace

int runStats(StatsForm form, const MessageFilter& filter) {
    return answer([form, &filter](ScriptOutput& output) {
        MessageDirectory directory = openDirectory();
        const DirectoryTotals result = totalDirectory(directory, filter);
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

int runList(bool json, const MessageFilter& filter) {
    return answer([json, &filter](ScriptOutput& output) {
        MessageDirectory directory = openDirectory();
        ListLines lines{lineBuffer(listChunk), {}};
        const auto writeLine = [&](std::int64_t currentRecord, RecordBytes bytes) {
            if (!passesFilter(filter, bytes)) return true;
            const MessageRecord record = decodeRecord(bytes);
            if (json) {
                appendJsonLine(lines, currentRecord - 1, record);
            } else {
                appendRowLine(lines, currentRecord - 1, record);
            }
            if (lines.buffer.used >= listChunk) {
                emit(output, bufferedLines(lines.buffer));
                clearLines(lines.buffer);
            }
            return output.error == 0;
        };
        passMessages(
            directory, [](std::int64_t) {}, writeLine);
        emit(output, bufferedLines(lines.buffer));
        return 0;
    });
}

int runShow(std::int64_t position, bool json) {
    return answer([position, json](ScriptOutput& output) {
        MessageDirectory directory = openDirectory();
        const std::optional<MessageFields> fields = messageAt(directory, position);
        if (!fields) return refusePosition(position, messagesNow(directory));
        emit(output, json ? messageObject(*fields).dump() + "\n" : messageLines(*fields));
        return 0;
    });
}

int runSurvey(bool json) {
    return answer([json](ScriptOutput& output) {
        const FileHandle texts = anonymousFile();
        std::int64_t count = 0;
        {
            MessageDirectory directory = openDirectory();
            count = collectTexts(directory, wholeRecords(directory),
                                 SurveyFile{texts.get(), surveyTextsName}, [](std::int64_t) {});
        }
        const FileHandle sorted = anonymousFile();
        const SurveyFile sortOutput{sorted.get(), sortOutputName};
        sortTexts(SurveyFile{texts.get(), surveyTextsName}, sortOutput);
        listSortedTexts(output, sortOutput, count, json);
        return 0;
    });
}

}  // namespace vesk
