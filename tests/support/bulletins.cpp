/*
 * Builds message records from recipient texts through the shared sample maker; an empty list gives
 * no records.
 */
#include "bulletins.hpp"

#include "sample_records.hpp"

namespace vesk::testing {

std::vector<MessageRecord> bulletinsTo(const std::vector<std::string>& recipients) {
    std::vector<MessageRecord> records;
    for (const std::string& recipient : recipients) {
        records.push_back(samples::message('B', 'N', recipient));
    }
    return records;
}

}  // namespace vesk::testing
