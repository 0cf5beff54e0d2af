#include "system/page_array.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace vesk {

namespace {

std::size_t wholePages(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

Pages::~Pages() {
    if (data_ != nullptr) ::munmap(data_, bytes_);
}

Pages::Pages(Pages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

Pages& Pages::operator=(Pages&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(bytes_, other.bytes_);
    return *this;
}

void Pages::resize(std::size_t bytes) {
    const std::size_t wanted = wholePages(bytes);
    if (wanted == bytes_) return;
    if (wanted == 0) {
        ::munmap(data_, bytes_);
        data_ = nullptr;
        bytes_ = 0;
        return;
    }
    void* moved = data_ == nullptr ? ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : ::mremap(data_, bytes_, wanted, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    // Large pages where the system gives them: a table of millions written at once takes one
    // fault for 2 MB rather than one for each 4 KB, which cost a third of the first look of the
    // follow. The advice stays with the pages as they grow and move; where it is refused, the
    // pages are only small.
    if (data_ == nullptr) ::madvise(moved, wanted, MADV_HUGEPAGE);
    data_ = moved;
    bytes_ = wanted;
}

}  // namespace vesk
