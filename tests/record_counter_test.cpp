// The record number of a pass as a single-precision counter: where it stops counting one by one.
#include "directory/record_counter.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "scratch_directory.hpp"
#include "system/error_codes.hpp"

namespace vesk {
namespace {

using testing::endOf;

// A pass over a directory that has grown past what single precision counts must end, not read the
// last countable record for ever.
TEST(AdvanceRecord, StopsWhereSinglePrecisionStopsCounting) {
    float record = 16777215.0f;
    advanceRecord(record);
    EXPECT_EQ(record, 16777216.0f);
    EXPECT_EQ(endOf([&] { advanceRecord(record); }).status, subscriptOutOfRange);
    EXPECT_EQ(record, 16777216.0f);
}

// A pass steps its counter to two past the last whole record: the largest directory it takes is
// the one whose counter ends on 16,777,216.
TEST(RequireCountable, RefusesADirectoryItsPassCouldNotStepThrough) {
    struct Case {
        std::int64_t wholeRecords;
        int status;  // -1: taken
    };
    const Case cases[] = {
        {0, -1},
        {16777214, -1},
        {16777215, subscriptOutOfRange},
        {std::int64_t{1} << 40, subscriptOutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wholeRecords);
        EXPECT_EQ(endOf([&] { requireCountable(c.wholeRecords); }).status, c.status);
    }
}

}  // namespace
}  // namespace vesk
