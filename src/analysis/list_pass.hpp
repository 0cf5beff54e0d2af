// The pass of --list: every message of the directory that passes the filter, as a line of text or
// of JSON, in the directory's order. Writing the lines costs several times what reading the file
// does, so a few workers each read a block of records at its own place in the file and write its
// lines, while the calling thread hands the lines on block after block in the file's order: the
// same bytes as one thread alone writes.
#pragma once

#include <functional>
#include <string_view>

#include "analysis/message_filter.hpp"
#include "directory/message_directory.hpp"

namespace vesk {

enum class LineForm { row, json };

// The workers a list takes on a machine of `processors`: one processor stays with the thread that
// reads and writes, and a few are enough to keep up with the file.
int listWorkers(int processors);

// Records 2, 3, ... of the directory as it is now, up to the first read that does not bring a
// whole record, as one pass over the directory reads them. `write` is given the lines of a block at
// a time and returns whether to go on. With no workers, or where none can be started, the thread
// that reads writes the lines itself.
void passListLines(const MessageDirectory& directory, LineForm form, const MessageFilter& filter,
                   int workers, const std::function<bool(std::string_view lines)>& write);

}  // namespace vesk
