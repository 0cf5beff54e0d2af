// Waiting for a file of the current directory to change, followed by its name as `tail -F`
// follows a log: the file written, cut, replaced by a rename, removed or created again, also
// where the name is a symbolic link to a file elsewhere or one of several names of a file that
// is written under another. Where the system has inotify the wait is on the directory and on the
// file the name leads to, and uses no CPU to speak of; stat looks at the name twice a second
// besides, for what no watch sees (a link on the way pointed elsewhere). Where no watch can be
// had, that look alone.
#pragma once

#include <sys/stat.h>

#include <string>

#include "system/file_handle.hpp"

namespace vesk {

enum class WatchMethod { notify, poll };

// What stat tells of the file that bears the name, enough to see that it is another or changed.
struct FileSignature {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileSignature&) const;
};

struct FileWatch {
    std::string name;
    FileHandle notify;        // open while the inotify watch on the directory lasts
    int directoryWatch = -1;  // inotify's watch of the directory, for the name
    int fileWatch = -1;       // and of the file the name leads to, where there is one
    FileSignature last;
};

// Starts to watch `name`. Asked for notify, it falls back to polling when inotify cannot be had.
FileWatch watchFile(std::string name, WatchMethod method = WatchMethod::notify);
WatchMethod watchMethod(const FileWatch& watch);

enum class WatchWake { changed, outputClosed };

// Waits until the file may have changed, then until it has been still for a moment (a writer's
// record in two writes, a truncation and what is written after it, come as one change), but no
// longer than half a second. Also comes back when `output`, a pipe or socket (or -1 for none),
// has lost its reader. A failure of the system's calls ends the program.
WatchWake awaitChange(FileWatch& watch, int output);

// For a program that waits on other things as well: the descriptor that has something to read
// when the file may have changed, or -1 when the watch polls (then looks once a second).
int changeSignal(const FileWatch& watch);
// Whether the file has changed since the last look, without waiting for a sign; a change found is
// let settle as awaitChange lets it.
bool changedNow(FileWatch& watch);

}  // namespace vesk
