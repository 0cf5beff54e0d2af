// The F3 browser's part of the record loop: one message at a time, moved by the arrow keys, Home
// and End, with a tone at either end.
#pragma once

#include <string>

#include "directory/message_directory.hpp"

namespace vesk {

struct Program;

// "[->] Msg+1  [<-] Msg-1  ..." with the code page 437 arrows: exactly 80 characters.
std::string browserHelp();

// Before each read: a clear working area and the help line.
void browserPreStep(Program& program);

// After each read: shows the record, then takes keys until one changes the record (returns true)
// or ESC closes the directory (returns false).
bool browserPostStep(Program& program, MessageDirectory& directory, const MessageRecord& record);

}  // namespace vesk
