// The pass of the lists: every message of the directory that passes the filter, handed to a sink in
// the directory's order. Writing the lines costs several times what reading the file does, so a
// few workers each read a block of records at its own place in the file and give its messages to
// a sink of their own, while the calling thread, which takes its turn at a block too, hands the
// sinks' lines on block after block in the file's order: the same bytes as one thread alone
// writes. The pass knows no form of a line: the
// sink is the printer's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "analysis/message_filter.hpp"
#include "directory/message_directory.hpp"

namespace vesk {

// What a printer makes of the messages of one block: each given in the file's order with its
// place as the browser counts it (1 for record 2), its lines held until the pass takes them.
class MessageSink {
  public:
    MessageSink() = default;
    MessageSink(const MessageSink&) = delete;
    MessageSink& operator=(const MessageSink&) = delete;
    virtual ~MessageSink() = default;
    virtual void take(std::int64_t position, RecordBytes record) = 0;
    // `count` messages one after the other, as the block holds them, the first at `position`:
    // those of a block that no filter sifts.
    virtual void takeRun(std::int64_t position, const char* records, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            take(position + static_cast<std::int64_t>(k),
                 RecordBytes{records + k * recordLength, recordLength});
        }
    }
    virtual std::string_view lines() const = 0;
    virtual void clear() = 0;
};

// A new sink for each thread of the pass.
using SinkMaker = std::function<std::unique_ptr<MessageSink>()>;

// The workers a list of `records` takes on a machine of `processors`: one a processor but the one
// of the calling thread, which writes lines in its turn too, no more than a few, and none that the
// directory's size does not pay for.
int listWorkers(int processors, std::int64_t records);

// Records 2, 3, ... of the directory as it is now, up to the first read that does not bring a
// whole record, as one pass over the directory reads them. `write` is given the lines of a block at
// a time and returns whether to go on. With no workers, or where none can be started, the thread
// that reads gives the messages to its sink itself.
void passListLines(const MessageDirectory& directory, const MessageFilter& filter, int workers,
                   const SinkMaker& makeSink,
                   const std::function<bool(std::string_view lines)>& write);

}  // namespace vesk
