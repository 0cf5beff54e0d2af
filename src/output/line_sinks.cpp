/*
 * Puts the row and JSON line writers behind the MessageSink interface, with one template that owns
 * the line buffer and two factories that choose its writers.
 */
#include "output/line_sinks.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/message_line.hpp"

namespace vesk {

namespace {

// Room for a block's lines as most directories have them, about 250 bytes each; more grows.
constexpr std::size_t blockLineBytes = static_cast<std::size_t>(blockRecords) * 256;

using AppendLine = void (*)(ListLines&, std::int64_t, RecordBytes, std::string_view);
using AppendLines = void (*)(ListLines&, std::int64_t, const char*, std::size_t);

// The writers are template arguments, fixed at compile time; the AppendLines type also selects the
// overloads that take no TextVectors.
template <AppendLine append, AppendLines appendRun>
class LineSink final : public MessageSink {
  public:
    void take(std::int64_t position, RecordBytes record) override {
        append(lines_, position, record, {});
    }
    void takeRun(std::int64_t position, const char* records, std::size_t count) override {
        appendRun(lines_, position, records, count);
    }
    // The view points into the buffer, so it must be used before the next take or takeRun, which
    // may move or overwrite the bytes.
    std::string_view lines() const override { return bufferedLines(lines_.buffer); }
    // Only the used count goes back to zero; the room stays for the next lines.
    void clear() override { clearLines(lines_.buffer); }

  private:
    ListLines lines_{lineBuffer(blockLineBytes), {}};
};

}  // namespace

std::unique_ptr<MessageSink> rowSink() {
    return std::make_unique<LineSink<appendRowLine, appendRowLines>>();
}

std::unique_ptr<MessageSink> jsonSink() {
    return std::make_unique<LineSink<appendJsonLine, appendJsonLines>>();
}

}  // namespace vesk
