// Directories of bulletins for the survey: one message for each recipient text.
#pragma once

#include <string>
#include <vector>

#include "directory/message_directory.hpp"

namespace vesk::testing {

// A bulletin (type B, status N) to each recipient, in the order given.
std::vector<MessageRecord> bulletinsTo(const std::vector<std::string>& recipients);

}  // namespace vesk::testing
