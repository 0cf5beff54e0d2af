/*
 * Packs each appended text into a fixed-size entry or, when it is longer than six bytes, stores
 * the string apart and only its index in the entry.
 */
#include "analysis/to_list.hpp"

#include <new>

#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

namespace {

void placeText(ToList& list, std::string_view value) {
    ToEntry& entry = list.entries.emplace_back();
    if (value.size() <= toTextWidth) {
        entry.length = static_cast<unsigned char>(value.size());
        std::memcpy(entry.text.data(), value.data(), value.size());
        return;
    }
    // Taken before the append, the size is the new string's index: 0 for the first long text.
    const auto place = static_cast<std::uint32_t>(list.longTexts.size());
    list.longTexts.emplace_back(value);
    entry.length = longText;
    std::memcpy(entry.text.data(), &place, sizeof place);
}

}  // namespace

void appendText(ToList& list, std::string_view value) {
    try {
        placeText(list, value);
    } catch (const std::bad_alloc&) {
        fatalError(outOfMemory);
    }
}

}  // namespace vesk
