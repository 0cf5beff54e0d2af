#include "output/count_lines.hpp"

#include <nlohmann/json.hpp>

#include "model/cp437.hpp"

namespace vesk {

namespace {

void appendLine(std::string& lines, std::int64_t messages, std::int64_t bytes,
                std::string_view text) {
    lines += std::to_string(messages);
    lines += '\t';
    lines += std::to_string(bytes);
    lines += '\t';
    lines += text;
    lines += '\n';
}

}  // namespace

std::string countLines(const FieldCounts& counts) {
    const GroupTable& table = counts.table;
    std::string lines;
    for (const std::uint32_t group : counts.order) {
        const CountGroup& entry = table.groups[group];
        appendLine(lines, entry.messages, entry.bytes, cp437Caret(groupText(table, group)));
    }
    appendLine(lines, table.messages, table.bytes, wholeText);
    return lines;
}

std::string countJson(const FieldCounts& counts) {
    const GroupTable& table = counts.table;
    nlohmann::ordered_json groups = nlohmann::ordered_json::array();
    for (const std::uint32_t group : counts.order) {
        const CountGroup& entry = table.groups[group];
        groups.push_back({{"text", cp437Unicode(groupText(table, group))},
                          {"messages", entry.messages},
                          {"bytes", entry.bytes}});
    }
    return groups.dump() + "\n";
}

}  // namespace vesk
