// The passes over the whole directory, read a block at a time and handed on one record at a time:
// the messages, which F1, the count at start-up and the script modes share, and the bulletins that
// the survey takes its texts from.
#pragma once

#include <cstdint>

#include "directory/message_directory.hpp"

namespace vesk {

// Records 2, 3, ... of the directory as it is now, up to the first read that does not bring a whole
// record. `beforeRead(k)` is told each record's number before the record is taken, the one whose
// short read ends the pass included; `each(k, bytes)` is given every whole record's bytes, to
// decode as much of them as it needs, and returns whether the pass goes on. Returns how many
// records `each` was given.
template <typename BeforeRead, typename Each>
std::int64_t passMessages(MessageDirectory& directory, BeforeRead beforeRead, Each each) {
    RecordBlock block;
    std::int64_t passed = 0;
    for (std::int64_t currentRecord = 2;; ++currentRecord) {
        beforeRead(currentRecord);
        if (!takeRecord(directory, block, currentRecord)) break;
        passed += 1;
        if (!each(currentRecord, heldRecord(block, currentRecord))) break;
    }
    return passed;
}

// A bulletin still in circulation: type "B", status neither "A" nor "K".
inline bool isActiveBulletin(const SurveyRecord& record) {
    return record.type == 'B' && record.status != 'A' && record.status != 'K';
}

// Records 1 to `wholeRecords`, the header included, or to the file's end if the server cuts it
// meanwhile. `each(k, record)` is given the number and the survey's view of every active bulletin.
template <typename Each>
void passBulletins(MessageDirectory& directory, std::int64_t wholeRecords, Each each) {
    RecordBlock block;
    for (std::int64_t currentRecord = 1; currentRecord <= wholeRecords; ++currentRecord) {
        if (!takeRecord(directory, block, currentRecord)) break;
        const SurveyRecord record = decodeSurveyRecord(heldRecord(block, currentRecord));
        if (isActiveBulletin(record)) each(currentRecord, record);
    }
}

}  // namespace vesk
