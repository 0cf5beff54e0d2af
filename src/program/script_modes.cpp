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

#include "analysis/message_fields.hpp"
#include "analysis/message_line.hpp"
#include "analysis/message_filter.hpp"
#include "analysis/survey_texts.hpp"
#include "analysis/totals.hpp"
#include "directory/message_directory.hpp"
#include "directory/message_pass.hpp"
#include "model/cp437.hpp"
#include "system/error_codes.hpp"
#include "system/file_handle.hpp"
#include "system/program_end.hpp"
#include "system/run_time_report.hpp"
#include "system/signal_cleanup.hpp"

namespace vesk {

namespace {

// Standard output, and the first error a write met; after it nothing more is written.
struct ScriptOutput {
    std::FILE* stream = stdout;
    int error = 0;
};

void emit(ScriptOutput& output, std::string_view text) {
    if (output.error != 0) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), output.stream) != text.size()) {
        output.error = errno != 0 ? errno : EIO;
    }
}

int finishOutput(ScriptOutput& output) {
    if (output.error == 0 && std::fflush(output.stream) != 0) output.error = errno;
    if (output.error == 0) return 0;
    std::fprintf(stderr, "vesk: standard output: %s\n", std::strerror(output.error));
    return errorCodeFor(output.error);
}

// A script is told the cause alone, "vesk: dirmes.sys: Permission denied": the lines of the report
// after its first, or the error's message when the report names no cause.
void reportFailure(const ProgramEnd& end) {
    const std::string_view report = end.report;
    const std::size_t firstLine = report.find_first_not_of('\n');
    const std::size_t cause =
        firstLine == std::string_view::npos ? firstLine : report.find('\n', firstLine);
    if (cause != std::string_view::npos && cause + 1 < report.size()) {
        std::fputs(std::string{report.substr(cause + 1)}.c_str(), stderr);
    } else {
        std::fprintf(stderr, "vesk: %s\n", std::string{errorMessage(end.status)}.c_str());
    }
}

// Runs one mode: its failures end it with their code, as on the screen, but the cause goes to
// standard error in one line and no key is awaited.
template <typename Work>
int answer(Work work) {
    // With a file-size limit, a write past it must fail as a full disk, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const SignalCleanup cleanup;
    ScriptOutput output;
    int status = 0;
    try {
        status = work(output);
    } catch (...) {
        const ProgramEnd end = endOfCaughtException();
        finishOutput(output);
        reportFailure(end);
        return end.status;
    }
    const int written = finishOutput(output);
    return status != 0 ? status : written;
}

struct StatsItem {
    std::string_view label;
    std::string_view group;  // the JSON object the key belongs to, or none
    std::string_view key;
    std::int64_t ExactTotals::*total;
};

constexpr StatsItem statsItems[] = {
    {"bulletins", "", "bulletins", &ExactTotals::typeB},
    {"personal", "", "personal", &ExactTotals::typeP},
    {"status $", "status", "$", &ExactTotals::statusDollar},
    {"status F", "status", "F", &ExactTotals::statusF},
    {"status X", "status", "X", &ExactTotals::statusX},
    {"status Y", "status", "Y", &ExactTotals::statusY},
    {"status A", "status", "A", &ExactTotals::statusA},
    {"status K", "status", "K", &ExactTotals::statusK},
    {"total size", "", "total_size", &ExactTotals::totalSize},
    {"to EU", "", "at_eu", &ExactTotals::atEu},
    {"to WW", "", "at_ww", &ExactTotals::atWw},
};

constexpr std::size_t statsLabelWidth = 12;

std::string statsLines(const DirectoryTotals& result) {
    std::vector<std::pair<std::string_view, std::string>> lines{
        {"messages", std::to_string(result.messages)}};
    for (const StatsItem& item : statsItems) {
        lines.emplace_back(item.label, std::to_string(result.totals.*item.total));
    }
    std::size_t width = 0;
    for (const auto& line : lines) width = std::max(width, line.second.size());
    std::string text;
    for (const auto& [label, value] : lines) {
        std::string line{label};
        line.resize(statsLabelWidth, ' ');
        text += line + std::string(width - value.size(), ' ') + value + "\n";
    }
    return text;
}

nlohmann::ordered_json statsObject(const DirectoryTotals& result) {
    nlohmann::ordered_json object{{"messages", result.messages}};
    for (const StatsItem& item : statsItems) {
        auto& place = item.group.empty() ? object : object[std::string{item.group}];
        place[std::string{item.key}] = result.totals.*item.total;
    }
    return object;
}

int refusePosition(std::string_view typed, std::int64_t messages) {
    std::fprintf(stderr, "vesk: no message %s in %s, which holds %lld\n",
                 std::string{typed}.c_str(), directoryFileName, static_cast<long long>(messages));
    return 2;
}

// The lines of --list go out in writes of about this size: one write per line would cost more
// than the line.
constexpr std::size_t listChunk = 1024 * 1024;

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

int runStats(bool json, const MessageFilter& filter) {
    return answer([json, &filter](ScriptOutput& output) {
        MessageDirectory directory = openDirectory();
        const DirectoryTotals result = totalDirectory(directory, filter);
        emit(output, json ? statsObject(result).dump() + "\n" : statsLines(result));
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

int runShow(std::int64_t position, std::string_view typed, bool json) {
    return answer([position, typed, json](ScriptOutput& output) {
        MessageDirectory directory = openDirectory();
        const std::optional<MessageFields> fields = messageAt(directory, position);
        if (!fields) return refusePosition(typed, messagesNow(directory));
        emit(output, json ? messageObject(*fields).dump() + "\n" : messageLines(*fields));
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
