// The pass over the messages that F1 and the script modes share: records 2, 3, ... of the
// directory as it is now, one decoded record at a time, up to the first short read.
#pragma once

#include <cstdint>

#include "directory/message_directory.hpp"

namespace vesk {

// `beforeRead(k)` is told each record's number before the record is read, the one whose short read
// ends the pass included; `each(k, record)` is given every whole record and returns whether the
// pass goes on. Returns how many records `each` was given.
template <typename BeforeRead, typename Each>
std::int64_t passMessages(MessageDirectory& directory, BeforeRead beforeRead, Each each) {
    std::int64_t passed = 0;
    for (std::int64_t currentRecord = 2;; ++currentRecord) {
        beforeRead(currentRecord);
        readRecord(directory, currentRecord);
        if (atEnd(directory)) break;
        passed += 1;
        if (!each(currentRecord, decodeRecord(directory.buffer))) break;
    }
    return passed;
}

}  // namespace vesk
