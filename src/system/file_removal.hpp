// Deleting a file of the current directory.
#pragma once

#include <string>

namespace vesk {

// Deletes a file of the current directory: fatalError(53) when there is none, the code of the
// errno table when refused, the file and the reason on the report's second line.
void removeFile(const std::string& name);

}  // namespace vesk
