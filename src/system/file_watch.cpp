#include "system/file_watch.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "system/run_time_report.hpp"

namespace vesk {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds pollInterval{1000};
constexpr milliseconds stillTime{100};
constexpr milliseconds settleLimit{500};

// Everything that can happen to a name in a directory: written, cut, closed after writing,
// created, removed, renamed away or over; and the directory itself going away.
constexpr std::uint32_t watchedEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A name that leads nowhere is a file that does not exist; any other failure ends the program.
FileSignature signatureOf(const std::string& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        fileError(name, errno);
    }
    return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

FileHandle startNotify() {
    FileHandle notify{::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)};
    if (notify.isOpen() && ::inotify_add_watch(notify.get(), ".", watchedEvents) < 0) {
        notify.reset();
    }
    return notify;
}

enum class Sign { none, change, outputClosed };

// Reads the waiting events. A change is an event for the name, or events lost to a full queue;
// a watch the system dropped (the directory went away) leaves the watch to polling.
Sign readEvents(FileWatch& watch) {
    alignas(inotify_event) std::array<char, 16384> buffer;
    Sign sign = Sign::none;
    for (;;) {
        const ssize_t got = ::read(watch.notify.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return sign;
        if (got <= 0) fileError("inotify", got < 0 ? errno : EIO);
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof event;
            const bool ours = event.len > 0 && watch.name == name;
            if (ours || (event.mask & IN_Q_OVERFLOW) != 0) sign = Sign::change;
            if ((event.mask & IN_IGNORED) != 0) {
                watch.notify.reset();
                return Sign::change;
            }
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

bool outputLost(const pollfd& output) {
    return output.fd >= 0 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

// Waits up to `limit` (negative: for ever) for a sign that the file changed.
Sign waitForSign(FileWatch& watch, int output, milliseconds limit) {
    std::array<pollfd, 2> watched{pollfd{output, 0, 0}, pollfd{watch.notify.get(), POLLIN, 0}};
    const nfds_t count = watch.notify.isOpen() ? 2 : 1;
    const int timeout = static_cast<int>(limit.count());
    if (::poll(watched.data(), count, timeout) < 0) {
        if (errno == EINTR) return Sign::none;
        fileError("poll", errno);
    }
    if (outputLost(watched[0])) return Sign::outputClosed;
    if (watch.notify.isOpen()) {
        return (watched[1].revents & POLLIN) != 0 ? readEvents(watch) : Sign::none;
    }
    const FileSignature now = signatureOf(watch.name);
    if (now == watch.last) return Sign::none;
    watch.last = now;
    return Sign::change;
}

milliseconds firstWait(const FileWatch& watch) {
    return watch.notify.isOpen() ? milliseconds{-1} : pollInterval;
}

// After the first sign: the change is whole once no sign came for a moment, or at the limit.
Sign settle(FileWatch& watch, int output) {
    const Clock::time_point start = Clock::now();
    Clock::time_point lastSign = start;
    for (;;) {
        const auto until = std::min(lastSign + stillTime, start + settleLimit);
        const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
        if (left.count() <= 0) return Sign::change;
        const Sign sign = waitForSign(watch, output, left);
        if (sign == Sign::outputClosed) return sign;
        if (sign == Sign::change) lastSign = Clock::now();
    }
}

}  // namespace

bool FileSignature::operator==(const FileSignature& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && sameTime(modified, other.modified) &&
           sameTime(changed, other.changed);
}

FileWatch watchFile(std::string name, WatchMethod method) {
    FileWatch watch{std::move(name), {}, {}};
    if (method == WatchMethod::notify) watch.notify = startNotify();
    watch.last = signatureOf(watch.name);
    return watch;
}

WatchMethod watchMethod(const FileWatch& watch) {
    return watch.notify.isOpen() ? WatchMethod::notify : WatchMethod::poll;
}

WatchWake awaitChange(FileWatch& watch, int output) {
    Sign sign = Sign::none;
    while (sign == Sign::none) sign = waitForSign(watch, output, firstWait(watch));
    if (sign == Sign::change) sign = settle(watch, output);
    return sign == Sign::outputClosed ? WatchWake::outputClosed : WatchWake::changed;
}

}  // namespace vesk

namespace vesk {

int changeSignal(const FileWatch& watch) {
    return watch.notify.isOpen() ? watch.notify.get() : -1;
}

bool changedNow(FileWatch& watch) {
    if (waitForSign(watch, -1, milliseconds{0}) != Sign::change) return false;
    settle(watch, -1);
    return true;
}

}  // namespace vesk
