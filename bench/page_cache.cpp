/*
 * Brings a file to one known state in the page cache and tells how far that worked. The share of
 * resident pages is taken three times: as found, after the drop and after one full read. Dirty
 * pages are written out before the drop is asked for, because the system does not drop pages that
 * still have to be written.
 */
#include "page_cache.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "directory/message_directory.hpp"

namespace vesk::bench {

namespace {

// Owns the descriptor; copying is barred, as two owners would close it twice.
class OpenFile {
  public:
    explicit OpenFile(const std::filesystem::path& file)
        : handle_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (handle_ < 0) throw std::runtime_error("cannot open " + file.string());
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { ::close(handle_); }
    int get() const { return handle_; }

  private:
    int handle_;
};

// The share of the file's pages that mincore finds in memory.
double residentShare(int handle) {
    const off_t length = ::lseek(handle, 0, SEEK_END);
    // An empty file cannot be mapped and counts as wholly resident.
    if (length <= 0) return 1;
    const auto size = static_cast<std::size_t>(length);
    // The mapping is not read from, so looking brings no page in.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, handle, 0);
    if (map == MAP_FAILED) return -1;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounded up: 5,000 bytes on pages of 4,096 take 2 entries.
    std::vector<unsigned char> pages((size + page - 1) / page);
    const bool known = ::mincore(map, size, pages.data()) == 0;
    ::munmap(map, size);
    if (!known) return -1;
    std::size_t resident = 0;
    // Only the lowest bit tells residence; the others are reserved.
    for (const unsigned char state : pages) resident += state & 1;
    return static_cast<double>(resident) / static_cast<double>(pages.size());
}

void readWhole(int handle) {
    std::vector<char> block(static_cast<std::size_t>(blockRecords) * recordLength);
    off_t at = 0;
    for (;;) {
        // A short read just moves the offset on; the end or an error stops the loop.
        const ssize_t got = ::pread(handle, block.data(), block.size(), at);
        if (got <= 0) return;
        at += got;
    }
}

std::string percent(double share) {
    if (share < 0) return "unknown";
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%.0f%%", share * 100);
    return text.data();
}

}  // namespace

CacheState settlePageCache(const std::filesystem::path& file) {
    const OpenFile open(file);
    CacheState state;
    state.before = residentShare(open.get());
    ::fdatasync(open.get());
    ::posix_fadvise(open.get(), 0, 0, POSIX_FADV_DONTNEED);
    state.dropped = residentShare(open.get());
    readWhole(open.get());
    state.after = residentShare(open.get());
    return state;
}

std::string describeCacheState(const CacheState& state) {
    const std::string shares = percent(state.before) + " of the pages in the cache before, " +
                               percent(state.dropped) + " after the drop, " + percent(state.after) +
                               " after the read";
    // One page in a hundred may stray either way.
    if (state.dropped > 0.01) return "NOT all dropped, partly as written (" + shares + ")";
    if (state.after < 0.99) return "NOT all cached after the read (" + shares + ")";
    return "read ahead once (" + shares + ")";
}

}  // namespace vesk::bench
