/*
 * Checks a handle that owns a descriptor, and the loops that write or read until all is done. They
 * work on real devices, a pipe and a scratch file. Ownership is judged from outside, by asking the
 * kernel about a descriptor number noted earlier, and the transfers by the bytes that arrive or by
 * errno.
 */
#include "system/file_handle.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "scratch_directory.hpp"

namespace vesk {
namespace {

// F_GETFD changes nothing and fails for a number that is not open.
bool isOpen(int descriptor) {
    return ::fcntl(descriptor, F_GETFD) != -1;
}

TEST(FileHandle, ClosesOnceWhateverThePath) {
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    {
        FileHandle owner{first};
        FileHandle moved = std::move(owner);
        EXPECT_FALSE(owner.isOpen());
        EXPECT_EQ(moved.get(), first);
        EXPECT_TRUE(isOpen(first));
    }
    EXPECT_FALSE(isOpen(first));

    FileHandle target{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
    const int replaced = target.get();
    // /dev/zero is opened while target still holds its old descriptor, so it gets a different
    // number and the old one can be seen closed.
    target = FileHandle{::open("/dev/zero", O_RDONLY | O_CLOEXEC)};
    EXPECT_FALSE(isOpen(replaced));
    EXPECT_EQ(target.reset(), 0);
    EXPECT_EQ(target.reset(), 0);
    EXPECT_FALSE(target.isOpen());
}

// More than a pipe holds at once: the writes are partial and the loop goes on until all is out.
TEST(WriteAll, WritesEverythingThroughPartialWrites) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    FileHandle reader{ends[0]};
    FileHandle writer{ends[1]};
    std::string text(1 << 20, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    std::string received;
    // Reading has to run beside writeAll: with nobody emptying the pipe, a blocking write would
    // wait for ever.
    std::thread drain([&] {
        char chunk[1000];
        for (ssize_t got; (got = ::read(reader.get(), chunk, sizeof chunk)) > 0;)
            received.append(chunk, static_cast<std::size_t>(got));
    });
    EXPECT_TRUE(writeAll(writer.get(), text));
    // Closing the write end is what makes read return 0 and ends the thread; joining first would
    // hang.
    writer.reset();
    drain.join();
    EXPECT_EQ(received, text);
}

TEST(WriteAll, AFullDeviceIsAFullDisk) {
    FileHandle full{::open("/dev/full", O_WRONLY | O_CLOEXEC)};
    if (!full.isOpen()) GTEST_SKIP() << "no /dev/full";
    errno = 0;
    EXPECT_FALSE(writeAll(full.get(), "x"));
    EXPECT_EQ(errno, ENOSPC);
}

TEST(ReadAll, ReadsToTheSizeOrTheEnd) {
    testing::ScratchDirectory scratch;
    FileHandle file{::open("data", O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
    ASSERT_TRUE(writeAll(file.get(), "0123456789"));
    // The file holds 10 bytes: from 6 a request for 10 gets the last 4, and at 10 or 200 the
    // result is 0, not an error.
    const struct {
        off_t position;
        std::size_t size;
        std::string expected;
    } cases[] = {
        {0, 4, "0123"},
        {6, 10, "6789"},
        {10, 4, ""},
        {200, 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        std::string buffer(c.size, '\0');
        const ssize_t got = readAll(file.get(), buffer.data(), buffer.size(), c.position);
        ASSERT_GE(got, 0);
        EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(got)), c.expected);
    }
    // From the handle's own position, which moves on.
    ASSERT_EQ(::lseek(file.get(), 3, SEEK_SET), 3);
    char two[2];
    EXPECT_EQ(readAll(file.get(), two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "34");
    EXPECT_EQ(readAll(file.get(), two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "56");

    FileHandle writeOnly{::open("data", O_WRONLY | O_CLOEXEC)};
    EXPECT_EQ(readAll(writeOnly.get(), two, 2, 0), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace vesk
