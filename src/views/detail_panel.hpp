// One message record as a labelled panel, rows 5 to 17 of the working area.
#pragma once

#include "directory/message_directory.hpp"
#include "model/text_screen.hpp"

namespace vesk {

// Expects a blank window of rows 4 to 23 and the cursor at (4, 1). A record whose type byte is
// NUL draws nothing.
void showMessage(TextScreen& screen, const MessageRecord& record, float currentRecord);

}  // namespace vesk
