#include "program/script_modes.hpp"

#include <sys/stat.h>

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

#include "directory/message_directory.hpp"
#include "program/message_fields.hpp"
#include "system/system_services.hpp"
#include "terminal/program_end.hpp"
#include "views/analysis.hpp"

namespace vesk {

namespace {

// Standard output, and the first error a write met; after it nothing more is written.
struct ScriptOutput {
    std::FILE* stream = stdout;
    int error = 0;
};

void emit(ScriptOutput& output, std::string_view text) {
    if (output.error != 0) return;
    if (std::fwrite(text.data(), 1, text.size(), output.stream) != text.size()) {
        output.error = errno != 0 ? errno : EIO;
    }
}

int finishOutput(ScriptOutput& output) {
    if (output.error == 0 && std::fflush(output.stream) != 0) output.error = errno;
    if (output.error == 0) return 0;
    std::fprintf(stderr, "vesk: standard output: %s\n", std::strerror(output.error));
    return writeErrorCode(output.error);
}

void reportFailure(const ProgramEnd& end) {
    std::fprintf(stderr, "vesk: %s: %s\n", directoryFileName,
                 std::string{errorMessage(end.status)}.c_str());
}

// Runs one mode: its failures end it with their code, as on the screen, but the cause goes to
// standard error in one line and no key is awaited.
template <typename Work>
int answer(Work work) {
    // With a file-size limit, a write past it must fail as a full disk, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    ScriptOutput output;
    int status = 0;
    try {
        status = work(output);
    } catch (const ProgramEnd& end) {
        finishOutput(output);
        reportFailure(end);
        return end.status;
    } catch (const std::bad_alloc&) {
        finishOutput(output);
        std::fprintf(stderr, "vesk: %s\n", std::string{errorMessage(outOfMemory)}.c_str());
        return outOfMemory;
    }
    const int written = finishOutput(output);
    return status != 0 ? status : written;
}

bool directoryPresent() {
    struct stat status {};
    return ::lstat(directoryFileName, &status) == 0 || errno != ENOENT;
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
    {"to EU", "", "to_eu", &ExactTotals::atEu},
    {"to WW", "", "to_ww", &ExactTotals::atWw},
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

std::string messageText(std::int64_t position, const MessageRecord& record, bool json) {
    const MessageFields fields = messageFields(position, record);
    return json ? messageObject(fields).dump() + "\n" : messageRow(fields) + "\n";
}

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

}  // namespace

int runStats(bool json) {
    return answer([json](ScriptOutput& output) {
        DirectoryTotals result;
        if (directoryPresent()) {
            MessageDirectory directory = openDirectory();
            result = totalDirectory(directory);
        }
        emit(output, json ? statsObject(result).dump() + "\n" : statsLines(result));
        return 0;
    });
}

int runList(bool json) {
    return answer([json](ScriptOutput& output) {
        if (!directoryPresent()) return 0;
        MessageDirectory directory = openDirectory();
        for (std::int64_t currentRecord = 2; output.error == 0; ++currentRecord) {
            readRecord(directory, currentRecord);
            if (atEnd(directory)) break;
            emit(output, messageText(currentRecord - 1, decodeRecord(directory.buffer), json));
        }
        return 0;
    });
}

int runShow(std::int64_t position, bool json) {
    return answer([position, json](ScriptOutput& output) {
        if (!directoryPresent()) return refusePosition(position, 0);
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
        emit(output, json ? "[]\n" : "");
        return 0;
    });
}

}  // namespace vesk
