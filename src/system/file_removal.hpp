// Deleting a file of the current directory, by name or only while the name still refers to the
// file that the program made.
#pragma once

#include <sys/types.h>

#include <string>

namespace vesk {

// Deletes a file of the current directory: fatalError(53) when there is none, the code of the
// errno table when refused, the file and the reason on the report's second line.
void removeFile(const std::string& name);

// Which file an open descriptor or a name is, whatever its name is meanwhile.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file; a failure ends the program, naming `name`.
FileIdentity identityOf(int descriptor, const char* name);

// True when the name, through any links, leads to the file open on the descriptor; false also
// when either cannot be looked at.
bool leadsTo(const char* name, int descriptor) noexcept;

// Deletes the file that the program made under that name: fatalError(53) when the name is gone or
// refers to another file now (the program's own was removed; what took its place is left alone),
// the code of the errno table when refused.
void removeOwnFile(const char* name, FileIdentity identity);

// Deletes the name only while it still refers to that file: what someone else has put in its
// place since is left alone. True when the name was deleted. Safe in a signal handler.
bool removeIfSame(const char* name, FileIdentity identity) noexcept;

}  // namespace vesk
