#include "system/file_handle.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vesk {

FileHandle::FileHandle(FileHandle&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a move onto itself would close the descriptor.
    if (this != &other) {
        reset();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

int FileHandle::reset() {
    // Cleared before the close, so that a later reset or the destructor cannot close a number the
    // system has since given to another file.
    const int descriptor = std::exchange(descriptor_, -1);
    if (descriptor < 0) return 0;
    // After an interrupted close the descriptor is gone all the same on this system.
    if (::close(descriptor) != 0 && errno != EINTR) return errno;
    return 0;
}

ssize_t readAll(int descriptor, char* data, std::size_t size, off_t position) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t count =
            position == currentPosition
                ? ::read(descriptor, data + got, size - got)
                : ::pread(descriptor, data + got, size - got, position + static_cast<off_t>(got));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return -1;
        // The file ended early, so the result is smaller than size, or 0 when nothing was left.
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(got);
}

namespace {

// A descriptor that another program left non-blocking (a shared pipe, a terminal) is full for a
// while, not broken: the write goes on once there is room. False with errno set when it cannot
// be waited for.
bool awaitRoom(int descriptor) {
    pollfd watched{descriptor, POLLOUT, 0};
    while (::poll(&watched, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

bool writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t done = ::write(descriptor, text.data(), text.size());
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (awaitRoom(descriptor)) continue;
            return false;
        }
        if (done < 0) return false;
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

bool isPipeOrSocket(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return false;
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

}  // namespace vesk
