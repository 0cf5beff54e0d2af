#include "directory/record_counter.hpp"

#include <string>

#include "directory/message_directory.hpp"
#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

namespace {

// The most a pass can count: the header and messages up to two short of the counter's limit.
static_assert(lastCountableRecord == 16777216.0f);
constexpr const char* tooManyMessages = "more than 16,777,213 messages";

[[noreturn]] void uncountable() {
    fatalError(subscriptOutOfRange, std::string{directoryFileName} + ": " + tooManyMessages);
}

}  // namespace

void advanceRecord(float& record) {
    if (record >= lastCountableRecord) uncountable();
    record += 1;
}

void requireCountable(std::int64_t wholeRecords) {
    if (static_cast<double>(wholeRecords) + 2 > static_cast<double>(lastCountableRecord)) {
        uncountable();
    }
}

}  // namespace vesk
