// The text of a fixed-width field: its characters before the first NUL, at most 81 of them.
#pragma once

#include <string_view>

namespace vesk {

struct FieldText {
    std::string_view text;  // points into the source
    int position = 0;       // where extraction stopped, counted from 1
};

// Extraction starts after `position` (0 starts at the first character) and stops at a NUL, at the
// end of the source or when the position reaches 82.
FieldText extractField(int position, std::string_view source);

}  // namespace vesk
