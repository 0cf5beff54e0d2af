// What --version says: the program's version, its licence, and what it was built with, so that a
// report of a fault can name them.
#pragma once

#include <string>

namespace vesk {

std::string versionText();

}  // namespace vesk
