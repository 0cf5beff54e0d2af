#include "system/error_codes.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace vesk {
namespace {

// One table for every file and operation: a full disk is a full disk whether the directory file,
// "tofields" or "tofields.srt" met it, and a lock held elsewhere is always "Permission denied".
TEST(ErrorCodes, EachErrnoHasOneCode) {
    const struct {
        int error;
        int code;
    } cases[] = {
        {ENOENT, fileNotFound},
        {ENOSPC, diskFull},
        {EDQUOT, diskFull},
        {EFBIG, diskFull},
        {EMFILE, tooManyFiles},
        {ENFILE, tooManyFiles},
        {ENOMEM, outOfMemory},
        {EWOULDBLOCK, permissionDenied},
        {ETXTBSY, permissionDenied},
        {EBUSY, permissionDenied},
        {ENOLCK, permissionDenied},
        {EACCES, pathFileAccessError},
        {EPERM, pathFileAccessError},
        {EROFS, pathFileAccessError},
        {ELOOP, pathFileAccessError},
        {EISDIR, pathFileAccessError},
        {EEXIST, pathFileAccessError},
        {EIO, pathFileAccessError},
        {ENXIO, pathFileAccessError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(errorCodeFor(c.error), c.code);
    }
}

TEST(ErrorCodes, MessagesOfTheCodes) {
    EXPECT_EQ(errorMessage(fileNotFound), "File not found");
    EXPECT_EQ(errorMessage(pathFileAccessError), "Path/File access error");
    EXPECT_EQ(errorMessage(1234), "Unprintable error");
}

}  // namespace
}  // namespace vesk
