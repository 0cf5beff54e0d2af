#include "system/file_removal.hpp"

#include <unistd.h>

#include <cerrno>

#include "system/run_time_report.hpp"

namespace vesk {

void removeFile(const std::string& name) {
    if (::unlink(name.c_str()) == 0) return;
    fileError(name, errno);
}

}  // namespace vesk
