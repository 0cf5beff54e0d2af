#include "analysis/message_search.hpp"

#include <cstring>

#include "analysis/letter_case.hpp"

namespace vesk {

namespace {

// The searchable texts lie side by side in the record: @ BBS, From, To, BID and Title fill bytes
// 21 to 169 in this order, so one scan of those bytes looks through all of them.
constexpr FieldPlace searchedPlaces[]{recordPlace::atBbs, recordPlace::sender,
                                      recordPlace::recipient, recordPlace::bid, recordPlace::title};
constexpr std::size_t spanStart = recordPlace::atBbs.offset;
constexpr std::size_t spanEnd = recordPlace::title.offset + recordPlace::title.width;

constexpr bool searchedSideBySide() {
    std::size_t next = spanStart;
    for (const FieldPlace& place : searchedPlaces) {
        if (place.offset != next) return false;
        next += place.width;
    }
    return next == spanEnd;
}
static_assert(searchedSideBySide());

const FieldPlace& placeHolding(std::size_t offset) {
    for (const FieldPlace& place : searchedPlaces) {
        if (offset < place.offset + place.width) return place;
    }
    return searchedPlaces[std::size(searchedPlaces) - 1];
}

// The text, which starts with its first character at `at`, lies whole in one field's text: within
// the field and after no NUL of it.
bool matchesAt(RecordBytes bytes, std::size_t at, const std::string& folded) {
    const FieldPlace& place = placeHolding(at);
    if (at + folded.size() > place.offset + place.width) return false;
    for (std::size_t i = 1; i < folded.size(); ++i) {
        if (foldAscii(bytes[at + i]) != folded[i]) return false;
    }
    return std::memchr(bytes.data() + place.offset, '\0', at - place.offset) == nullptr;
}

// Each place where the first character stands is found by memchr, which looks at many bytes at
// once; only those places are compared further.
bool containsFrom(RecordBytes bytes, char first, const std::string& folded) {
    const char* const start = bytes.data() + spanStart;
    const char* const end = bytes.data() + spanEnd;
    for (const char* at = start; at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, first, static_cast<std::size_t>(end - at)));
        if (at == nullptr) return false;
        if (matchesAt(bytes, static_cast<std::size_t>(at - bytes.data()), folded)) return true;
    }
    return false;
}

}  // namespace

SearchText searchText(std::string_view typed) {
    SearchText text;
    text.folded.reserve(typed.size());
    for (char code : typed) text.folded += foldAscii(code);
    return text;
}

bool containsText(RecordBytes bytes, const SearchText& text) {
    if (text.folded.empty()) return true;
    const char first = text.folded[0];
    if (containsFrom(bytes, first, text.folded)) return true;
    const char upper = otherAsciiCase(first);
    return upper != first && containsFrom(bytes, upper, text.folded);
}

bool hasMessageNumber(RecordBytes bytes, std::int64_t number) {
    return int32At(bytes, recordPlace::number) == number;
}

namespace search_detail {

std::int64_t searchableEnd(const MessageDirectory& directory, std::int64_t lastRecord) {
    return std::min(lastRecord, directoryLength(directory) / recordLength);
}

}  // namespace search_detail

}  // namespace vesk
