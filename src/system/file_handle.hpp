// An open file descriptor with one owner, and the loops that read or write all of a buffer
// through interruptions and partial transfers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace vesk {

// Closes its descriptor when it goes out of scope, if not before.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int descriptor) : descriptor_(descriptor) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    ~FileHandle() { reset(); }

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }
    // Closes now. Returns 0, or the errno of a failed close: a file system may report a failed
    // write only then.
    int reset();

  private:
    int descriptor_ = -1;
};

inline constexpr off_t currentPosition = -1;

// Reads until `size` bytes have come or the file ends; from `position`, or from the descriptor's
// own position when it is currentPosition. Returns the bytes read, or -1 with errno set.
ssize_t readAll(int descriptor, char* data, std::size_t size, off_t position = currentPosition);

// Writes the whole text, waiting for room while a non-blocking descriptor is full. Returns false
// with errno set when the system refuses; a write that makes no progress counts as a full disk.
bool writeAll(int descriptor, std::string_view text);

// Whether the descriptor is a pipe or a socket, whose reader may go away while nothing is written.
bool isPipeOrSocket(int descriptor);

}  // namespace vesk
