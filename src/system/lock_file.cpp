#include "system/lock_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"
#include "system/signal_cleanup.hpp"

namespace vesk {

namespace {

// Another copy removing the file just as this one opens it sends this one round again; more turns
// than this in a row are not a race but a fault.
constexpr int lockAttempts = 16;

constexpr int openFlags = O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

struct stat statusOf(int descriptor, const std::string& name) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) fileError(name, errno);
    return status;
}

struct stat directoryStatus() {
    struct stat status {};
    if (::stat(".", &status) != 0) fileError(".", errno);
    return status;
}

[[noreturn]] void untrusted(const std::string& name, const char* why) {
    fatalError(pathFileAccessError, name + ": " + why);
}

// Root's file goes to the directory's owner, who could not open it otherwise.
void giveToOwner(int descriptor, const std::string& name) {
    const struct stat directory = directoryStatus();
    if (::geteuid() != 0 || directory.st_uid == 0) return;
    if (::fchown(descriptor, directory.st_uid, directory.st_gid) != 0) fileError(name, errno);
}

FileHandle createLockFile(const std::string& name) {
    FileHandle file{::open(name.c_str(), openFlags | O_CREAT | O_EXCL, 0600)};
    if (!file.isOpen()) return file;
    try {
        giveToOwner(file.get(), name);
    } catch (...) {
        removeIfSame(name.c_str(), identityOf(file.get(), name.c_str()));
        throw;
    }
    return file;
}

// Only a regular file is opened: opening a device can do things of its own.
FileHandle openExisting(const std::string& name) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) {
        if (errno == ENOENT) return FileHandle{};
        fileError(name, errno);
    }
    if (!S_ISREG(status.st_mode)) untrusted(name, "not a regular file");
    FileHandle file{::open(name.c_str(), openFlags)};
    if (!file.isOpen() && errno != ENOENT) fileError(name, errno);
    return file;
}

void checkTrusted(const struct stat& status, const std::string& name) {
    if (!S_ISREG(status.st_mode)) untrusted(name, "not a regular file");
    if (status.st_nlink != 1) untrusted(name, "more than one name");
    if ((status.st_mode & 077) != 0) untrusted(name, "open to other users");
    const uid_t owner = status.st_uid;
    if (owner != directoryStatus().st_uid && owner != ::geteuid())
        untrusted(name, "owned by another user");
}

// False when another program holds the lock.
bool lockNow(int descriptor, const std::string& name) {
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        fileError(name, errno);
    }
    return true;
}

bool stillNamed(const std::string& name, FileIdentity identity) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) return false;
    return FileIdentity{status.st_dev, status.st_ino} == identity;
}

}  // namespace

DirectoryLock::DirectoryLock(std::string name, FileHandle file, FileIdentity identity)
    : name_(std::move(name)), file_(std::move(file)), identity_(identity) {
    removeOnSignal(name_.c_str(), identity_);
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : name_(std::move(other.name_)), file_(std::move(other.file_)), identity_(other.identity_) {}

DirectoryLock::~DirectoryLock() {
    if (!file_.isOpen()) return;
    forgetRemoval(name_.c_str());
    removeIfSame(name_.c_str(), identity_);
}

std::optional<DirectoryLock> lockDirectory(const std::string& name) {
    for (int attempt = 0; attempt < lockAttempts; ++attempt) {
        FileHandle file = createLockFile(name);
        if (!file.isOpen() && errno != EEXIST) fileError(name, errno);
        if (!file.isOpen()) file = openExisting(name);
        if (!file.isOpen()) continue;  // removed meanwhile
        const struct stat status = statusOf(file.get(), name);
        checkTrusted(status, name);
        if (!lockNow(file.get(), name)) return std::nullopt;
        const FileIdentity identity{status.st_dev, status.st_ino};
        if (stillNamed(name, identity)) return DirectoryLock{name, std::move(file), identity};
    }
    fatalError(permissionDenied, name + ": replaced again and again while being locked");
}

}  // namespace vesk
