// The run-time error codes, their message texts, and the one table that turns an operating-system
// error into a code: the same errno gives the same code whatever the file or the operation.
#pragma once

#include <string_view>

namespace vesk {

enum ErrorCode : int {
    illegalFunctionCall = 5,
    outOfMemory = 7,
    subscriptOutOfRange = 9,
    fileNotFound = 53,
    diskFull = 61,
    inputPastEndOfFile = 62,
    tooManyFiles = 67,
    permissionDenied = 70,
    pathFileAccessError = 75,
};

std::string_view errorMessage(int code);

// The cause a report gives for a code when the failure names none: "out of memory" for code 7,
// nothing for the others.
std::string_view standingCause(int code);

// The code for a failed open, create, read, write, close, lock or delete, from its errno.
int errorCodeFor(int error);

// True for an errno that says the system is short of something (file handles, memory, room on the
// disk) or its device failed, rather than that a file or directory refuses.
bool isShortage(int error);

}  // namespace vesk
