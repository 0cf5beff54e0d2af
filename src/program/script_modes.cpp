#include "program/script_modes.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/count_lines.hpp"
#include "analysis/field_counts.hpp"
#include "analysis/list_pass.hpp"
#include "analysis/message_fields.hpp"
#include "analysis/message_filter.hpp"
#include "analysis/survey_texts.hpp"
#include "analysis/totals.hpp"
#include "directory/message_directory.hpp"
#include "directory/message_pass.hpp"
#include "model/cp437.hpp"
#include "program/script_output.hpp"
#include "program/stats_figures.hpp"
#include "system/error_codes.hpp"
#include "system/file_handle.hpp"
#include "system/processors.hpp"
#include "system/program_end.hpp"
#include "system/run_time_report.hpp"
#include "system/signal_cleanup.hpp"

namespace vesk {

namespace {

int refusePosition(std::string_view typed, std::int64_t messages) {
    std::fprintf(stderr, "vesk: no message %s in %s, which holds %lld\n",
                 std::string{typed}.c_str(), directoryFileName, static_cast<long long>(messages));
    return 2;
}

// F2's listing, each text once, as text lines or one JSON array.
void listTexts(ScriptOutput& output, const std::vector<std::string>& texts, bool json) {
    if (!json) {
        for (const std::string& text : texts) emit(output, cp437Caret(text) + "\n");
        return;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const std::string& text : texts) list.push_back(cp437Unicode(text));
    emit(output, list.dump() + "\n");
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
        passListLines(directory, json ? LineForm::json : LineForm::row, filter,
                      listWorkers(usableProcessors()), [&output](std::string_view lines) {
                          emit(output, lines);
                          return output.error == 0;
                      });
        return 0;
    });
}

int runShow(std::int64_t position, std::string_view typed, bool json) {
    return answer([position, typed, json](ScriptOutput& output) {
        MessageDirectory directory = openDirectory();
        const std::optional<MessageFields> fields = messageAt(directory, position);
        if (!fields) return refusePosition(typed, messagesNow(directory));
        emit(output, json ? messageObject(*fields).dump() + "\n" : messageLines(*fields));
        return 0;
    });
}

int runCountBy(const CountRequest& request, const MessageFilter& filter) {
    return answer([&request, &filter](ScriptOutput& output) {
        MessageDirectory directory = openDirectory();
        FieldCounts counts = countByField(directory, request.field, filter);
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
        MessageDirectory directory = openDirectory();
        listTexts(output, textsInByteOrder(directory, wholeRecords(directory)), json);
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
