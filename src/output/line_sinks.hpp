// The sinks of --list's pass: each message as its row or its JSON line (output/message_line.hpp).
#pragma once

#include <memory>

#include "analysis/list_pass.hpp"

namespace vesk {

std::unique_ptr<MessageSink> rowSink();
std::unique_ptr<MessageSink> jsonSink();

}  // namespace vesk
