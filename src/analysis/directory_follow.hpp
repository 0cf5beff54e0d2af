// Following the directory while the server changes it. A message is known by its number, not by
// its place: a server that packs its directory rewrites it without the killed messages and moves
// every other one, and only what really changed is told. Each known message is kept as 16 bytes,
// its number, its place and a fingerprint of every field a list shows but the place (type,
// status, size, date, the four addresses, BID and title, each text up to its NUL), so that a
// directory of millions of messages can be followed for weeks in a few tens of megabytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "directory/message_directory.hpp"
#include "system/page_array.hpp"

namespace vesk {

enum class FollowEvent { newMessage, changed, removed };

// "new", "changed", "removed": the word a follower writes for the event.
std::string_view followEventName(FollowEvent event);

struct KnownMessage {
    std::int32_t number;
    std::uint32_t position;  // the place as the browser counts it, 1 for record 2
    std::uint64_t fields;    // the fingerprint of the compared fields
};
static_assert(sizeof(KnownMessage) == 16);

// The messages seen at the last look, in the order of their numbers; messages of the same number
// in the order of their places, so that the second copy of a number stays the second copy.
// Beside them, a hash of each whole block of records that the last look read at its place in the
// pass (8 bytes for 1,351 messages): a block whose bytes are as they were needs no fingerprint of
// its records, only their numbers found again.
struct KnownMessages {
    PageArray<KnownMessage> byNumber;
    std::vector<std::uint64_t> blockHashes;
};

// The fingerprint of a record's compared fields, from its bytes.
std::uint64_t fieldsFingerprint(RecordBytes bytes);

// What a look at the directory found. `message` is told each new or changed message with its
// place now and its bytes, in the order of the file; `removed` then each message that is gone,
// with the place and number it had, in the order of those places. Without `message` (a first
// look that lists nothing) the messages are only learnt.
struct FollowReport {
    std::function<void(FollowEvent, std::int64_t position, RecordBytes)> message;
    std::function<void(std::int64_t position, std::int32_t number)> removed;
};

// Which records are followed at all; an empty test takes every message. A message that stops
// passing it is removed, one that starts is new, as two lists of the same filter would show.
using RecordTest = std::function<bool(RecordBytes)>;

// The workers a look takes on a machine of `processors`.
int followWorkers(int processors);

// Reads the directory as it is now, every whole record of it (a record still being written at
// the end of the file is not one yet), tells `report` how it differs from `known`, and makes
// `known` what it holds now. `includes` is the same test at every look of `known`; `workers`
// threads read, hash and fingerprint the blocks beside the one that meets the messages, which
// calls `report` (with no workers it does everything itself). `includes` runs in the workers.
void followDirectory(KnownMessages& known, MessageDirectory& directory, const RecordTest& includes,
                     int workers, const FollowReport& report);

}  // namespace vesk
