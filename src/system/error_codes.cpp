/*
 * Two constant tables, searched from the front, turn an errno into a run-time code and a code into
 * its message. A value missing from its table gets a fallback, so neither lookup fails. The test
 * for a shortage goes through the errno table, so a new row there can change its answer too.
 */
#include "system/error_codes.hpp"

#include <array>
#include <cerrno>

namespace vesk {

namespace {

struct ErrorText {
    int code;
    std::string_view message;
};

constexpr std::array errorTexts{
    ErrorText{illegalFunctionCall, "Illegal function call"},
    ErrorText{outOfMemory, "Out of memory"},
    ErrorText{subscriptOutOfRange, "Subscript out of range"},
    ErrorText{fileNotFound, "File not found"},
    ErrorText{diskFull, "Disk full"},
    ErrorText{inputPastEndOfFile, "Input past end of file"},
    ErrorText{tooManyFiles, "Too many files"},
    ErrorText{permissionDenied, "Permission denied"},
    ErrorText{pathFileAccessError, "Path/File access error"},
};

struct ErrnoCode {
    int error;
    int code;
};

// "Permission denied" is this system's word for a file that another program holds (a lock or a
// sharing violation); a refusal by the file's permissions is an access error like any other.
constexpr std::array errnoCodes{
    ErrnoCode{ENOENT, fileNotFound},      ErrnoCode{ENOSPC, diskFull},
    ErrnoCode{EDQUOT, diskFull},          ErrnoCode{EFBIG, diskFull},
    ErrnoCode{EMFILE, tooManyFiles},      ErrnoCode{ENFILE, tooManyFiles},
    ErrnoCode{ENOMEM, outOfMemory},       ErrnoCode{EAGAIN, permissionDenied},
    ErrnoCode{ETXTBSY, permissionDenied}, ErrnoCode{EBUSY, permissionDenied},
    ErrnoCode{ENOLCK, permissionDenied},
};

}  // namespace

std::string_view errorMessage(int code) {
    for (const ErrorText& entry : errorTexts) {
        if (entry.code == code) return entry.message;
    }
    return "Unprintable error";
}

std::string_view standingCause(int code) {
    return code == outOfMemory ? "out of memory" : "";
}

int errorCodeFor(int error) {
    for (const ErrnoCode& entry : errnoCodes) {
        if (entry.error == error) return entry.code;
    }
    // An errno without a row ends here: EACCES gives 75, whereas EAGAIN gives 70.
    return pathFileAccessError;
}

bool isShortage(int error) {
    const int code = errorCodeFor(error);
    // EIO has no row and maps to 75, the code that a refusal such as EACCES gets too, so it is
    // tested by errno; EDQUOT counts through diskFull.
    return code == diskFull || code == tooManyFiles || code == outOfMemory || error == EIO;
}

}  // namespace vesk
