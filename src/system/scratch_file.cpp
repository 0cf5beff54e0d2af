#include "system/scratch_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

namespace {

// Returns the refusal, or nothing once the name is free.
std::string removeEarlierFile(const std::string& name) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) return errno == ENOENT ? "" : refusalFor(name, errno);
    if (!S_ISREG(status.st_mode)) return name + ": not a regular file";
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) return refusalFor(name, errno);
    return "";
}

}  // namespace

std::string refusalFor(const std::string& name, int error) {
    if (isShortage(error)) fileError(name, error);
    return name + ": " + std::strerror(error);
}

FileHandle createScratchFile(const std::string& name, std::string& refusal) {
    refusal = removeEarlierFile(name);
    if (!refusal.empty()) return FileHandle{};
    // Whatever takes the name between the removal and here makes the create fail, not redirect it.
    FileHandle file{::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (!file.isOpen()) {
        refusal = refusalFor(name, errno);
        return file;
    }
    // The umask may take bits away but never give them: the file is its owner's alone, and his
    // to read and write, whatever the umask.
    if (::fchmod(file.get(), 0600) != 0) fileError(name, errno);
    return file;
}

void rewindFile(int handle, const char* name) {
    if (::lseek(handle, 0, SEEK_SET) != 0) fileError(name, errno);
}

}  // namespace vesk
