#include "output/stats_figures.hpp"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "model/cp437.hpp"

namespace vesk {

namespace {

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

// The letters that F1 counts: their lines and series are there even when no message has them.
constexpr std::string_view totalledTypes = "BP";
constexpr std::string_view totalledStatuses = "$FXYAK";

constexpr std::size_t statsLabelWidth = 12;

// A one-letter field as a reader gets it, in caret form or as Unicode for a JSON writer to
// escape; NUL, a field that holds no letter, is the empty text.
std::string letterCaret(std::size_t code) {
    return code == 0 ? "" : cp437Caret(std::string(1, static_cast<char>(code)));
}

std::string letterUnicode(std::size_t code) {
    return code == 0 ? "" : cp437Unicode(std::string(1, static_cast<char>(code)));
}

bool isTotalled(std::string_view letters, std::size_t code) {
    return letters.find(static_cast<char>(code)) != std::string_view::npos;
}

// The columns a UTF-8 text takes: one a character.
std::size_t columnsOf(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

using StatsLine = std::pair<std::string, std::string>;

// "type X" for every type that occurs, then "status X" for every status that occurs and is not
// among the six lines of F1's totals already.
void addLetterLines(std::vector<StatsLine>& lines, const DirectoryTotals& result) {
    for (std::size_t code = 0; code < result.types.size(); ++code) {
        if (result.types[code] == 0) continue;
        lines.emplace_back("type " + letterCaret(code), std::to_string(result.types[code]));
    }
    for (std::size_t code = 0; code < result.statuses.size(); ++code) {
        if (result.statuses[code] == 0 || isTotalled(totalledStatuses, code)) continue;
        lines.emplace_back("status " + letterCaret(code), std::to_string(result.statuses[code]));
    }
}

nlohmann::ordered_json letterObject(const LetterCounts& counts) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t code = 0; code < counts.size(); ++code) {
        if (counts[code] != 0) object[letterUnicode(code)] = counts[code];
    }
    return object;
}

// A label's value in the OpenMetrics text: a backslash, a quote and a line feed escaped.
std::string labelValue(std::string_view text) {
    std::string value;
    for (char c : text) {
        if (c == '\\' || c == '"') value += '\\';
        value += c == '\n' ? std::string{"\\n"} : std::string(1, c);
    }
    return value;
}

struct MetricFamily {
    std::string_view name;
    std::string_view unit;  // empty for a count
    std::string_view help;
};

void addFamily(std::string& text, const MetricFamily& family) {
    text.append("# TYPE ").append(family.name).append(" gauge\n");
    if (!family.unit.empty()) {
        text.append("# UNIT ").append(family.name).append(" ").append(family.unit).append("\n");
    }
    text.append("# HELP ").append(family.name).append(" ").append(family.help).append("\n");
}

void addSample(std::string& text, std::string_view name, std::string_view label,
               std::string_view value, std::int64_t count) {
    text += name;
    if (!label.empty()) {
        text.append("{").append(label).append("=\"").append(labelValue(value)).append("\"}");
    }
    text.append(" ").append(std::to_string(count)).append("\n");
}

// One series for each letter that occurs, and for each letter F1 counts whether it occurs or not,
// so that a series never vanishes while its count is 0.
void addLetterSamples(std::string& text, std::string_view name, std::string_view label,
                      const LetterCounts& counts, std::string_view totalled) {
    for (std::size_t code = 0; code < counts.size(); ++code) {
        if (counts[code] == 0 && !isTotalled(totalled, code)) continue;
        addSample(text, name, label, letterCaret(code), counts[code]);
    }
}

}  // namespace

std::string statsLines(const DirectoryTotals& result) {
    std::vector<StatsLine> lines{{"messages", std::to_string(result.messages)}};
    for (const StatsItem& item : statsItems) {
        lines.emplace_back(item.label, std::to_string(result.totals.*item.total));
    }
    addLetterLines(lines, result);
    std::size_t width = 0;
    for (const auto& line : lines) width = std::max(width, line.second.size());
    std::string text;
    for (const auto& [label, value] : lines) {
        const std::size_t padding = statsLabelWidth - std::min(statsLabelWidth, columnsOf(label));
        text += label + std::string(padding + width - value.size(), ' ') + value + "\n";
    }
    return text;
}

std::string statsJson(const DirectoryTotals& result) {
    nlohmann::ordered_json object{{"messages", result.messages}};
    for (const StatsItem& item : statsItems) {
        auto& place = item.group.empty() ? object : object[std::string{item.group}];
        place[std::string{item.key}] = result.totals.*item.total;
    }
    object["types"] = letterObject(result.types);
    object["statuses"] = letterObject(result.statuses);
    return object.dump();
}

std::string statsOpenMetrics(const DirectoryTotals& result) {
    std::string text;
    addFamily(text, {"vesk_messages", "", "Messages in the directory."});
    addSample(text, "vesk_messages", "", "", result.messages);
    addFamily(text, {"vesk_type_messages", "", "Messages of each type letter."});
    addLetterSamples(text, "vesk_type_messages", "type", result.types, totalledTypes);
    addFamily(text, {"vesk_status_messages", "", "Messages of each status letter."});
    addLetterSamples(text, "vesk_status_messages", "status", result.statuses, totalledStatuses);
    addFamily(text, {"vesk_at_bbs_messages", "", "Messages addressed to the BBS EU or WW."});
    addSample(text, "vesk_at_bbs_messages", "at_bbs", "EU", result.totals.atEu);
    addSample(text, "vesk_at_bbs_messages", "at_bbs", "WW", result.totals.atWw);
    addFamily(text, {"vesk_message_size_bytes", "bytes", "Sum of the sizes of the messages."});
    addSample(text, "vesk_message_size_bytes", "", "", result.totals.totalSize);
    text += "# EOF\n";
    return text;
}

}  // namespace vesk
