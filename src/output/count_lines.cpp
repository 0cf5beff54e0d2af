/*
 * Writes the groups of a count, in the order the count gives them, to a callback as tab-separated
 * lines or as one JSON array. Both writers append group after group to the text of one Chunk,
 * which passes it on and empties it each time it has grown large enough. The call to finish has to
 * come last, or the text gathered since the last write would be lost.
 */
#include "output/count_lines.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "model/cp437.hpp"

namespace vesk {

namespace {

constexpr std::size_t chunkBytes = 1024 * 1024;

// Text gathered and handed on once it comes to a chunk, and the rest at the end.
struct Chunk {
    const CountWrite& write;
    std::string text{};
    // Called after a whole group is appended, so no group is split between two writes and a chunk
    // passes chunkBytes by less than its last group.
    void add() {
        if (text.size() < chunkBytes) return;
        write(text);
        text.clear();
    }
    void finish() {
        if (!text.empty()) write(text);
    }
};

void appendLine(std::string& lines, std::int64_t messages, std::int64_t bytes,
                std::string_view text) {
    lines += std::to_string(messages);
    lines += '\t';
    lines += std::to_string(bytes);
    lines += '\t';
    lines += text;
    lines += '\n';
}

void appendObject(std::string& json, const FieldCounts& counts, std::uint32_t group) {
    const CountGroup& entry = countGroup(counts.table, group);
    json += "{\"text\":";
    // dump throws on bytes that are not UTF-8, so the code page 437 text is converted first; the
    // quotation marks and escapes come from dump.
    json += nlohmann::json(cp437Unicode(groupText(counts.table, group))).dump();
    json += ",\"messages\":";
    json += std::to_string(entry.messages);
    json += ",\"bytes\":";
    json += std::to_string(entry.bytes);
    json += '}';
}

}  // namespace

void writeCountLines(const FieldCounts& counts, const CountWrite& write) {
    const GroupTable& table = counts.table;
    Chunk chunk{write};
    for (const std::uint32_t group : counts.order) {
        const CountGroup& entry = countGroup(table, group);
        appendLine(chunk.text, entry.messages, entry.bytes, cp437Caret(groupText(table, group)));
        chunk.add();
    }
    // The totals are the table's own, and this line is written even when there are no groups.
    appendLine(chunk.text, table.messages, table.bytes, wholeText);
    chunk.finish();
}

void writeCountJson(const FieldCounts& counts, const CountWrite& write) {
    Chunk chunk{write};
    chunk.text += '[';
    for (std::size_t i = 0; i < counts.order.size(); ++i) {
        // The comma goes before every group but the first, so an empty order gives "[]".
        if (i != 0) chunk.text += ',';
        appendObject(chunk.text, counts, counts.order[i]);
        chunk.add();
    }
    chunk.text += "]\n";
    chunk.finish();
}

}  // namespace vesk
