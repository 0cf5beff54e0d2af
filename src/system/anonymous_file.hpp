// A file with no name: scratch space that a program run can hand to another program as its input
// or output and that leaves nothing behind, wherever and however the run ends.
#pragma once

#include "system/file_handle.hpp"

namespace vesk {

// A new empty file open for reading and writing in the temporary directory (TMPDIR when it names
// an absolute path, else /tmp), never in the current one. It has no name from the start where the
// file system allows (O_TMPFILE); elsewhere its name is removed as soon as it is made. Failures
// end the program with the code of the errno table.
FileHandle anonymousFile();

}  // namespace vesk
