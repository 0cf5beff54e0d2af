// The pass over the messages that F1, the count at start-up and the script modes share: records
// 2, 3, ... of the directory as it is now, read a block at a time and handed on one record at a
// time, up to the first read that does not bring a whole record.
#pragma once

#include <cstdint>

#include "directory/message_directory.hpp"

namespace vesk {

// `beforeRead(k)` is told each record's number before the record is taken, the one whose short
// read ends the pass included; `each(k, bytes)` is given every whole record's bytes, to decode as
// much of them as it needs, and returns whether the pass goes on. Returns how many records `each`
// was given.
template <typename BeforeRead, typename Each>
std::int64_t passMessages(MessageDirectory& directory, BeforeRead beforeRead, Each each) {
    RecordBlock block;
    std::int64_t passed = 0;
    for (std::int64_t currentRecord = 2;; ++currentRecord) {
        beforeRead(currentRecord);
        const auto bytes = passRecord(directory, block, currentRecord);
        if (!bytes) break;
        passed += 1;
        if (!each(currentRecord, *bytes)) break;
    }
    return passed;
}

}  // namespace vesk
