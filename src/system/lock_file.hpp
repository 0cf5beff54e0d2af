// The lock that keeps two copies of the program from using the scratch files of one directory at
// once: an advisory lock (flock) on a file of a fixed name beside them.
//
// Whoever can open a file can lock it, so the file is one that only those who may write in the
// directory can open: it is made like a scratch file (never through a link or into anything but a
// new regular file), with mode 0600, and when root makes it, it is given to the directory's owner,
// so that the server's own user can take the lock in turn. A user who cannot write in the
// directory can neither make the file nor open it, and so can never hold the lock. Nothing needs
// the directory itself to be readable: its owner may survey a directory of mode 0300.
//
// An existing file of the name is used only when it is a regular file of one link, open to its
// owner alone, and owned by the directory's owner or by the user the program runs as; anything
// else is refused and left as it is. The holder removes the file when it lets go; a copy that
// opened it meanwhile finds that the name no longer refers to what it locked and starts afresh.
#pragma once

#include <optional>
#include <string>

#include "system/file_handle.hpp"
#include "system/file_removal.hpp"

namespace vesk {

class DirectoryLock {
  public:
    DirectoryLock(std::string name, FileHandle file, FileIdentity identity);
    DirectoryLock(DirectoryLock&& other) noexcept;
    DirectoryLock& operator=(DirectoryLock&&) = delete;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    // Removes the file while still holding it, then lets go.
    ~DirectoryLock();

  private:
    std::string name_;
    FileHandle file_;
    FileIdentity identity_;
};

// What came of an attempt at the lock: held; held by another program (neither a lock nor a
// refusal); or refused, with the cause, for a file that may not be trusted or one that cannot be
// made or opened ("tofields.lck: owned by another user", "tofields.lck: Permission denied").
struct LockAttempt {
    std::optional<DirectoryLock> lock;
    std::string refusal;
};

// Tries for the lock of the current directory through the file `name`. A system short of
// something (file handles, memory) ends the program with the code of the errno table.
LockAttempt lockDirectory(const std::string& name);

}  // namespace vesk
