#include "system/file_removal.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

void removeFile(const std::string& name) {
    if (::unlink(name.c_str()) == 0) return;
    fileError(name, errno);
}

FileIdentity identityOf(int descriptor, const char* name) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) fileError(name, errno);
    return {status.st_dev, status.st_ino};
}

bool leadsTo(const char* name, int descriptor) noexcept {
    struct stat named {};
    struct stat open {};
    if (::stat(name, &named) != 0 || ::fstat(descriptor, &open) != 0) return false;
    return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

void removeOwnFile(const char* name, FileIdentity identity) {
    struct stat status {};
    if (::lstat(name, &status) != 0) fileError(name, errno);
    if (FileIdentity{status.st_dev, status.st_ino} != identity)
        fatalError(fileNotFound, std::string{name} + ": replaced by another file");
    if (::unlink(name) != 0) fileError(name, errno);
}

// Between the look and the deletion another user who may write in the directory could still swap
// the name; what is deleted then is a file that user could have deleted as well.
bool removeIfSame(const char* name, FileIdentity identity) noexcept {
    struct stat status {};
    if (::lstat(name, &status) != 0) return false;
    if (FileIdentity{status.st_dev, status.st_ino} != identity) return false;
    return ::unlink(name) == 0;
}

}  // namespace vesk
