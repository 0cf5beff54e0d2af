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

// How often the name is looked at with stat: where inotify watches, for what it cannot see (a link
// on the way to the file pointed elsewhere, a file system whose writers it does not hear).
constexpr milliseconds checkInterval{500};
constexpr milliseconds stillTime{100};
constexpr milliseconds settleLimit{500};

// Everything that can happen to a name in a directory: written, cut, closed after writing,
// created, removed, renamed away or over; and the directory itself going away.
constexpr std::uint32_t watchedEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// What can happen to the file the name leads to, through whatever link or other name it is
// written: written, cut, closed after writing, a name of it removed or renamed over, gone.
constexpr std::uint32_t fileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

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

void startNotify(FileWatch& watch) {
    watch.notify = FileHandle{::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)};
    if (!watch.notify.isOpen()) return;
    watch.directoryWatch = ::inotify_add_watch(watch.notify.get(), ".", watchedEvents);
    if (watch.directoryWatch < 0) watch.notify.reset();
}

// The watch moves to the file that the name leads to now, following its links; none where it
// leads nowhere. A file that cannot be watched is left to the look with stat.
void aimAtFile(FileWatch& watch) {
    if (!watch.notify.isOpen()) return;
    const int now = ::inotify_add_watch(watch.notify.get(), watch.name.c_str(), fileEvents);
    if (now == watch.fileWatch) return;
    // The old one may be gone with its file already.
    if (watch.fileWatch >= 0) ::inotify_rm_watch(watch.notify.get(), watch.fileWatch);
    watch.fileWatch = now;
}

// Whether stat sees another file, or the same one grown, cut or written, since the last look.
bool signatureChanged(FileWatch& watch) {
    const FileSignature now = signatureOf(watch.name);
    if (now == watch.last) return false;
    watch.last = now;
    return true;
}

enum class Sign { none, change, outputClosed };

// Whether an event is one of the name in the directory, or one of the file it leads to.
bool isOurs(const FileWatch& watch, const inotify_event& event, const char* name) {
    if (event.wd == watch.fileWatch) return true;
    return event.wd == watch.directoryWatch && event.len > 0 && watch.name == name;
}

// Reads the waiting events. A change is an event for the name or its file, or events lost to a
// full queue; the directory's watch dropped by the system (the directory went away) leaves the
// watch to polling, the file's (the file gone) is a change.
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
            if (isOurs(watch, event, name) || (event.mask & IN_Q_OVERFLOW) != 0) {
                sign = Sign::change;
            }
            if ((event.mask & IN_IGNORED) != 0 && event.wd == watch.fileWatch) {
                watch.fileWatch = -1;
            } else if ((event.mask & IN_IGNORED) != 0 && event.wd == watch.directoryWatch) {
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
    const bool events = count == 2 && (watched[1].revents & POLLIN) != 0;
    Sign sign = events ? readEvents(watch) : Sign::none;
    // Taken after every sign too, so that the look with stat does not see the same change again.
    if (signatureChanged(watch)) sign = Sign::change;
    if (sign == Sign::change) aimAtFile(watch);
    return sign;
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
    FileWatch watch{std::move(name), {}, -1, -1, {}};
    if (method == WatchMethod::notify) startNotify(watch);
    aimAtFile(watch);
    watch.last = signatureOf(watch.name);
    return watch;
}

WatchMethod watchMethod(const FileWatch& watch) {
    return watch.notify.isOpen() ? WatchMethod::notify : WatchMethod::poll;
}

WatchWake awaitChange(FileWatch& watch, int output) {
    Sign sign = Sign::none;
    while (sign == Sign::none) sign = waitForSign(watch, output, checkInterval);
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
