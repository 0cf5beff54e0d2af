/*
 * Makes a scratch file without a name, first by asking the file system for one and, where that is
 * not supported, by creating a named file and unlinking it at once.
 */
#include "system/anonymous_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "system/run_time_report.hpp"

namespace vesk {

namespace {

std::string temporaryDirectory() {
    const char* named = std::getenv("TMPDIR");
    if (named != nullptr && named[0] == '/') return named;
    return "/tmp";
}

// File systems without O_TMPFILE refuse it with one of these.
bool lacksUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

FileHandle anonymousFile() {
    const std::string directory = temporaryDirectory();
    FileHandle file{::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)};
    if (file.isOpen()) return file;
    if (!lacksUnnamedFiles(errno)) fileError(directory, errno);
    // mkostemp writes the name it chose over the six X in place, so the unlink below removes that
    // very file.
    std::string pattern = directory + "/vesk-XXXXXX";
    file = FileHandle{::mkostemp(pattern.data(), O_CLOEXEC)};
    if (!file.isOpen()) fileError(directory, errno);
    ::unlink(pattern.c_str());
    // The open descriptor keeps the file alive after its name is gone.
    return file;
}

}  // namespace vesk
