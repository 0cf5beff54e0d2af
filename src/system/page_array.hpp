// A table of plain entries in pages of its own, which grows and shrinks without a copy of what it
// holds: the system moves its pages where it cannot grow in place. A table of millions of entries
// thus never holds twice its size for a moment, as a vector does while it grows. Room beyond the
// entries costs nothing until it is written, and is given back when the table shrinks.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vesk {

// The pages: `resize` keeps the first bytes as they were and may move them. Out of memory is
// std::bad_alloc, as for any allocation.
class Pages {
  public:
    Pages() = default;
    ~Pages();
    Pages(Pages&& other) noexcept;
    Pages& operator=(Pages&& other) noexcept;
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    void* data() const { return data_; }
    std::size_t bytes() const { return bytes_; }
    // Rounded up to whole pages; 0 gives them all back.
    void resize(std::size_t bytes);

  private:
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
};

template <typename Entry>
class PageArray {
    static_assert(std::is_trivially_copyable_v<Entry> && std::is_trivially_destructible_v<Entry>);

  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return pages_.bytes() / sizeof(Entry); }
    Entry* data() const { return static_cast<Entry*>(pages_.data()); }
    Entry* begin() const { return data(); }
    Entry* end() const { return data() + size_; }
    Entry& operator[](std::size_t i) const { return data()[i]; }

    // Room for `count` entries: pages that are never written cost nothing.
    void reserve(std::size_t count) {
        if (count > capacity()) pages_.resize(count * sizeof(Entry));
    }
    // New entries are left as the pages hold them; call reserve first to grow by more than one.
    void resize(std::size_t count) {
        reserve(count);
        size_ = count;
    }
    void push_back(const Entry& entry) {
        if (size_ == capacity()) reserve(size_ < 4096 ? 4096 : size_ * 2);
        data()[size_++] = entry;
    }
    // The pages beyond the entries given back.
    void shrink_to_fit() { pages_.resize(size_ * sizeof(Entry)); }
    void swap(PageArray& other) noexcept {
        std::swap(pages_, other.pages_);
        std::swap(size_, other.size_);
    }

  private:
    Pages pages_;
    std::size_t size_ = 0;
};

}  // namespace vesk
