#include "system/scratch_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

namespace {

void removeEarlierFile(const std::string& name) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) {
        if (errno == ENOENT) return;
        fileError(name, errno);
    }
    if (!S_ISREG(status.st_mode)) fatalError(pathFileAccessError, name + ": not a regular file");
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) fileError(name, errno);
}

}  // namespace

FileHandle createScratchFile(const std::string& name) {
    removeEarlierFile(name);
    // Whatever takes the name between the removal and here makes the create fail, not redirect it.
    FileHandle file{::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (!file.isOpen()) fileError(name, errno);
    // The umask may take bits away but never give them: the file is its owner's alone, and his
    // to read and write, whatever the umask.
    if (::fchmod(file.get(), 0600) != 0) fileError(name, errno);
    return file;
}

void rewindFile(int handle, const char* name) {
    if (::lseek(handle, 0, SEEK_SET) != 0) fileError(name, errno);
}

}  // namespace vesk
