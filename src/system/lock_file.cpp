#include "system/lock_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"
#include "system/scratch_file.hpp"
#include "system/signal_cleanup.hpp"

namespace vesk {

namespace {

// Another copy removing the file just as this one opens it sends this one round again; more turns
// than this in a row are not a race but a fault.
constexpr int lockAttempts = 16;

// Reading is enough for flock. A name swapped after the lstat is covered too: a link is refused,
// and a FIFO cannot block the open.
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

// Root's file goes to the directory's owner, who could not open it otherwise. Returns the
// refusal, or nothing.
std::string giveToOwner(int descriptor, const std::string& name) {
    const struct stat directory = directoryStatus();
    if (::geteuid() != 0 || directory.st_uid == 0) return "";
    if (::fchown(descriptor, directory.st_uid, directory.st_gid) != 0)
        return refusalFor(name, errno);
    return "";
}

// A new file; none when the name is taken already, or with `refusal` set when it cannot be made.
FileHandle createLockFile(const std::string& name, std::string& refusal) {
    FileHandle file{::open(name.c_str(), openFlags | O_CREAT | O_EXCL, 0600)};
    if (!file.isOpen()) {
        if (errno != EEXIST) refusal = refusalFor(name, errno);
        return file;
    }
    try {
        refusal = giveToOwner(file.get(), name);
    } catch (...) {
        removeIfSame(name.c_str(), identityOf(file.get(), name.c_str()));
        throw;
    }
    if (refusal.empty()) return file;
    removeIfSame(name.c_str(), identityOf(file.get(), name.c_str()));
    return FileHandle{};
}

// Only a regular file is opened: opening a device can do things of its own. None when the name
// went meanwhile, or with `refusal` set.
FileHandle openExisting(const std::string& name, std::string& refusal) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) {
        if (errno != ENOENT) refusal = refusalFor(name, errno);
        return FileHandle{};
    }
    if (!S_ISREG(status.st_mode)) {
        refusal = name + ": not a regular file";
        return FileHandle{};
    }
    FileHandle file{::open(name.c_str(), openFlags)};
    if (!file.isOpen() && errno != ENOENT) refusal = refusalFor(name, errno);
    return file;
}

// Why the file may not be trusted, or nothing.
std::string distrust(const struct stat& status, const std::string& name) {
    if (!S_ISREG(status.st_mode)) return name + ": not a regular file";
    if (status.st_nlink != 1) return name + ": more than one name";
    if ((status.st_mode & 077) != 0) return name + ": open to other users";
    const uid_t owner = status.st_uid;
    if (owner != directoryStatus().st_uid && owner != ::geteuid())
        return name + ": owned by another user";
    return "";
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

// Not watched a second time: the cleanup holds its own copy of the name and identity, whichever
// object owns the lock.
DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : name_(std::move(other.name_)), file_(std::move(other.file_)), identity_(other.identity_) {}

DirectoryLock::~DirectoryLock() {
    if (!file_.isOpen()) return;
    forgetRemoval(name_.c_str());
    removeIfSame(name_.c_str(), identity_);
}

LockAttempt lockDirectory(const std::string& name) {
    LockAttempt attempt;
    for (int attemptNumber = 0; attemptNumber < lockAttempts; ++attemptNumber) {
        FileHandle file = createLockFile(name, attempt.refusal);
        if (!file.isOpen() && attempt.refusal.empty()) file = openExisting(name, attempt.refusal);
        if (!attempt.refusal.empty()) return attempt;
        if (!file.isOpen()) continue;  // removed meanwhile
        const struct stat status = statusOf(file.get(), name);
        attempt.refusal = distrust(status, name);
        if (!attempt.refusal.empty() || !lockNow(file.get(), name)) return attempt;
        const FileIdentity identity{status.st_dev, status.st_ino};
        if (stillNamed(name, identity)) {
            attempt.lock.emplace(name, std::move(file), identity);
            return attempt;
        }
    }
    attempt.refusal = name + ": replaced again and again while being locked";
    return attempt;
}

}  // namespace vesk
