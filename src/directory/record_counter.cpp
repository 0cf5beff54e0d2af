/*
 * Guards a float record number at each step and, beforehand, against the file's size.
 */
#include "directory/record_counter.hpp"

#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

void advanceRecord(float& record) {
    if (record >= lastCountableRecord) fatalError(subscriptOutOfRange);
    record += 1;
}

void requireCountable(std::int64_t wholeRecords) {
    // 16,777,214 records still pass, since adding 2 just reaches the limit.
    if (static_cast<double>(wholeRecords) + 2 > static_cast<double>(lastCountableRecord)) {
        fatalError(subscriptOutOfRange);
    }
}

}  // namespace vesk
