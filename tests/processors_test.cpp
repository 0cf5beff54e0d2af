#include "system/processors.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstddef>

namespace vesk {
namespace {

// The affinity mask counts, not the machine: a process held to one processor has one.
TEST(Processors, TheAffinityMaskCounts) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(usableProcessors(), CPU_COUNT(&all));
    std::size_t first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usableProcessors(), 1);
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
}  // namespace vesk
