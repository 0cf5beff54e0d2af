// The page cache's state of a directory file, which moves the floor itself by half: pages written
// in small pieces, as a server writes them, are read at about half the speed of pages read ahead
// from the disk. The bench brings every file to one known state before it measures.
#pragma once

#include <filesystem>
#include <string>

namespace vesk::bench {

// Shares of the file's pages in the page cache, from 0 to 1.
struct CacheState {
    double before = 0;   // as the bench found it
    double dropped = 0;  // after asking the system to drop the file's pages
    double after = 0;    // after one read of the whole file
};

// Writes the file's dirty pages out, asks the system to drop all of its pages, and reads the file
// once in the passes' blocks: every page it then holds was read ahead from the disk, as after a
// restart, never left over from the file's writing.
CacheState settlePageCache(const std::filesystem::path& file);

// "read ahead once (97% of the pages had been in the cache, 0% after the drop, 100% after the
// read)", or which part of that failed.
std::string describeCacheState(const CacheState& state);

}  // namespace vesk::bench
