// Finding a message among all of them: by its message number, or by a text that one of its
// searchable texts contains. The searchable texts are From, To, @ BBS, BID and Title, each up to
// its first NUL as the detail panel shows it, compared in code page 437 with ASCII letters in
// either case. Both read the record's bytes as the directory holds them, so that a search through
// a million records decodes none of them and allocates nothing per record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "directory/message_directory.hpp"

namespace vesk {

// A text to look for, its ASCII letters folded to lower case once.
struct SearchText {
    std::string folded;
};

SearchText searchText(std::string_view typed);

// Whether one of the record's searchable texts contains the text; the empty text is in every one.
bool containsText(RecordBytes bytes, const SearchText& text);

// Whether the record's message number is this one.
bool hasMessageNumber(RecordBytes bytes, std::int64_t number);

enum class SearchDirection { forward, backward };

struct SearchResult {
    std::int64_t record = 0;  // 0: no record matches
    bool wrapped = false;     // found only past the end it went towards, from the other end
};

namespace search_detail {

std::int64_t searchableEnd(const MessageDirectory& directory, std::int64_t lastRecord);

// The first of records from, from + step, ... up to `to` (inclusive) that matches; 0 for none,
// also when the file ends before `to`.
template <typename Matches>
std::int64_t firstMatch(MessageDirectory& directory, RecordBlock& block, std::int64_t from,
                        std::int64_t to, SearchDirection direction, Matches& matches) {
    const bool forward = direction == SearchDirection::forward;
    for (std::int64_t k = from; forward ? k <= to : k >= to; k += forward ? 1 : -1) {
        const bool held =
            forward ? takeRecord(directory, block, k) : takeRecordBackward(directory, block, k);
        if (!held) return 0;
        if (matches(heldRecord(block, k))) return k;
    }
    return 0;
}

}  // namespace search_detail

// The next message from `current` in the direction among records 2 to lastRecord that `matches`
// (given each record's bytes): after the one end it goes on from the other, and the current
// record comes last. Records the file no longer holds match nothing.
template <typename Matches>
SearchResult searchMessages(MessageDirectory& directory, std::int64_t current,
                            std::int64_t lastRecord, SearchDirection direction, Matches matches) {
    constexpr std::int64_t firstRecord = 2;
    const std::int64_t last = search_detail::searchableEnd(directory, lastRecord);
    if (last < firstRecord) return {};
    // A file cut since the record on show was read: the search starts from its new end.
    current = std::min(current, last);
    RecordBlock block;
    const bool forward = direction == SearchDirection::forward;
    const std::int64_t near = forward ? last : firstRecord;
    const std::int64_t far = forward ? firstRecord : last;
    const std::int64_t step = forward ? 1 : -1;
    if (const std::int64_t found =
            search_detail::firstMatch(directory, block, current + step, near, direction, matches)) {
        return {found, false};
    }
    const std::int64_t found =
        search_detail::firstMatch(directory, block, far, current, direction, matches);
    return {found, found != 0};
}

// searchMessages for the records that contain the text, with what it compares made once for the
// whole search rather than once a record.
SearchResult searchForText(MessageDirectory& directory, std::int64_t current,
                           std::int64_t lastRecord, SearchDirection direction,
                           const SearchText& text);

// The first message of the directory, from record 2 on, that `matches`; 0 when none does.
template <typename Matches>
std::int64_t firstMatchingMessage(MessageDirectory& directory, std::int64_t lastRecord,
                                  Matches matches) {
    RecordBlock block;
    return search_detail::firstMatch(directory, block, 2,
                                     search_detail::searchableEnd(directory, lastRecord),
                                     SearchDirection::forward, matches);
}

}  // namespace vesk
