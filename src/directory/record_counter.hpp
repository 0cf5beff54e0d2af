// What the passes over the directory share: the record number as a single-precision counter.
//
// Every counter of the program is single precision, which holds whole numbers exactly only up to
// 16,777,216 (2^24). A pass that reached it could no longer step to the next record and would read
// the same one for ever, so both rules below end with "Subscript out of range" before that.
#pragma once

#include <cstdint>

namespace vesk {

inline constexpr float lastCountableRecord = 16777216.0f;

// Moves a record number on by one.
void advanceRecord(float& record);

// A pass over a directory of this many whole records (the header included) steps its counter to
// two past the last of them; refuses a directory too large for that.
void requireCountable(std::int64_t wholeRecords);

}  // namespace vesk
