// Small directories written for the script modes' tests: each message a row of a table of the
// fields a test looks at, the others as the sample records make them.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk::testing {

// A field left as nullptr keeps the sample record's text.
struct FixtureMessage {
    char type;
    char status;
    std::int32_t number;
    std::int32_t size;
    std::int32_t date;
    const char* from;
    const char* fromBbs;
    const char* to;
    const char* at;
    const char* bid;
    const char* title;
};

// Writes "dirmes.sys" in the working directory: the header record, the messages, then
// `trailingBytes` of a partial record.
void writeFixtureMessages(const std::vector<FixtureMessage>& messages, int trailingBytes);

}  // namespace vesk::testing
