#include "program/script_modes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/block_workers.hpp"
#include "analysis/field_counts.hpp"
#include "analysis/list_pass.hpp"
#include "analysis/message_filter.hpp"
#include "analysis/message_search.hpp"
#include "analysis/survey_texts.hpp"
#include "analysis/totals.hpp"
#include "directory/message_directory.hpp"
#include "directory/message_pass.hpp"
#include "output/count_lines.hpp"
#include "output/line_sinks.hpp"
#include "output/message_fields.hpp"
#include "output/sorted_list.hpp"
#include "output/stats_figures.hpp"
#include "output/survey_listing.hpp"
#include "program/script_output.hpp"
#include "system/error_codes.hpp"
#include "system/file_handle.hpp"
#include "system/processors.hpp"
#include "system/program_end.hpp"
#include "system/run_time_report.hpp"
#include "system/signal_cleanup.hpp"

namespace vesk {

namespace {

int refusePosition(std::string_view typed, std::int64_t messages) {
    // The copy into a std::string supplies the NUL that %s needs, which a string_view does not
    // promise.
    std::fprintf(stderr, "vesk: no message %s in %s, which holds %lld\n",
                 std::string{typed}.c_str(), directoryFileName, static_cast<long long>(messages));
    return 2;
}

int refuseNumber(std::string_view typed) {
    std::fprintf(stderr, "vesk: no message number %s in %s\n", std::string{typed}.c_str() + 1,
                 directoryFileName);
    return 2;
}

// The position of the first message of this number, 0 when none has it.
std::int64_t positionOfNumber(MessageDirectory& directory, std::int64_t number) {
    const std::int64_t record = firstMatchingMessage(
        directory, std::numeric_limits<std::int64_t>::max(),
        [number](RecordBytes bytes) { return hasMessageNumber(bytes, number); });
    return record == 0 ? 0 : record - 1;
}

}  // namespace

int runStats(StatsForm form, const MessageFilter& filter) {
    return answer([form, &filter](ScriptOutput& output) {
        MessageDirectory directory = openPresentDirectory();
        const DirectoryTotals result =
            totalDirectory(directory, filter, countWorkers(usableProcessors()));
        switch (form) {
            case StatsForm::json:
                emit(output, statsJson(result) + "\n");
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

int runList(bool json, const MessageFilter& filter, std::optional<ListOrder> order) {
    return answer([json, &filter, order](ScriptOutput& output) {
        MessageDirectory directory = openPresentDirectory();
        const SinkMaker sink = json ? jsonSink : rowSink;
        const auto write = [&output](std::string_view lines) {
            emit(output, lines);
            return output.error == 0;
        };
        if (order) {
            passSortedLines(directory, filter, *order, sink, write);
        } else {
            passListLines(directory, filter,
                          listWorkers(usableProcessors(), wholeRecords(directory)), sink, write);
        }
        return 0;
    });
}

int runShow(ShowTarget target, std::string_view typed, bool json) {
    return answer([target, typed, json](ScriptOutput& output) {
        MessageDirectory directory = openPresentDirectory();
        const std::int64_t position =
            target.byNumber ? positionOfNumber(directory, target.value) : target.value;
        if (target.byNumber && position == 0) return refuseNumber(typed);
        const std::optional<MessageFields> fields = messageAt(directory, position);
        if (!fields) return refusePosition(typed, messagesNow(directory));
        emit(output, json ? messageJson(*fields) + "\n" : messageLines(*fields));
        return 0;
    });
}

int runCountBy(const CountRequest& request, const MessageFilter& filter) {
    return answer([&request, &filter](ScriptOutput& output) {
        MessageDirectory directory = openPresentDirectory();
        FieldCounts counts =
            countByField(directory, request.field, filter, countWorkers(usableProcessors()));
        if (request.top != 0) keepFirst(counts, request.top);
        const CountWrite write = [&output](std::string_view text) { emit(output, text); };
        if (request.json) {
            writeCountJson(counts, write);
        } else {
            writeCountLines(counts, write);
        }
        return 0;
    });
}

int runSurvey(bool json) {
    return answer([json](ScriptOutput& output) {
        MessageDirectory directory = openPresentDirectory();
        const std::vector<std::string> texts =
            textsInByteOrder(directory, wholeRecords(directory), countWorkers(usableProcessors()));
        emit(output, json ? surveyJson(texts) : surveyLines(texts));
        return 0;
    });
}

}  // namespace vesk

namespace vesk {

int runText(std::string_view text) {
    return answer([text](ScriptOutput& output) {
        emit(output, text);
        return 0;
    });
}

}  // namespace vesk
