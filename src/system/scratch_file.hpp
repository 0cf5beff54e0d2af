// Files that the program makes for itself in a directory that another user may control: created
// afresh, never through a link or into anything but a new regular file. (The lock that keeps two
// copies of the program from sharing them is lock_file's.)
#pragma once

#include <string>
#include <string_view>

#include "system/file_handle.hpp"

namespace vesk {

// Why a file could not be made or taken where it stands, in the usual form: "tofields: not a
// regular file", "tofields.lck: Read-only file system". An errno that says the system is short of
// something (file handles, memory, room on the disk, a working device) is no refusal but a
// run-time error: it ends the program with the code of the errno table.
std::string refusalFor(const std::string& name, int error);

// A new, empty regular file of that name in the current directory, open for reading and writing,
// of mode 0600 whatever the umask. An earlier regular file of the name is removed first; a link,
// FIFO, directory or device of the name is left untouched. What stops the file from being made
// comes back in `refusal` with no file; a system short of something ends the program.
FileHandle createScratchFile(const std::string& name, std::string& refusal);

// Back to the start of an open file, to read again what was written to it; `name` is the file the
// report names. A failure ends the program.
void rewindFile(int handle, const char* name);

}  // namespace vesk
