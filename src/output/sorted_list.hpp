// --list in an order other than the file's: the lines of --list, the same for every message, in
// the order a message list takes (analysis/message_order.hpp).
#pragma once

#include <functional>
#include <string_view>

#include "analysis/list_pass.hpp"
#include "analysis/message_order.hpp"

namespace vesk {

// The messages that pass the filter are put in order by one pass over the directory, then each is
// read again where it lies and given to the sink. A message the file has lost meanwhile is left
// out. `write` is given the sink's lines about a megabyte at a time and returns whether to go on.
void passSortedLines(MessageDirectory& directory, const MessageFilter& filter, ListOrder order,
                     const SinkMaker& makeSink,
                     const std::function<bool(std::string_view lines)>& write);

}  // namespace vesk
