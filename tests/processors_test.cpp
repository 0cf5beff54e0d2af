#include "system/processors.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstddef>
#include <vector>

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

// The numbers are those of the mask; a thread held to one runs there alone, and has its mask back
// after, whatever it was.
TEST(Processors, AThreadHeldToOneProcessorRunsThereAndGetsItsMaskBack) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    const std::vector<int> numbers = usableProcessorNumbers();
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(CPU_COUNT(&all)));
    for (const int number : numbers) EXPECT_TRUE(CPU_ISSET(static_cast<std::size_t>(number), &all));
    {
        const HeldToProcessor held(numbers.back());
        cpu_set_t now;
        ASSERT_EQ(::sched_getaffinity(0, sizeof now, &now), 0);
        EXPECT_EQ(CPU_COUNT(&now), 1);
        EXPECT_TRUE(CPU_ISSET(static_cast<std::size_t>(numbers.back()), &now));
        EXPECT_EQ(::sched_getcpu(), numbers.back());
    }
    cpu_set_t after;
    ASSERT_EQ(::sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&after, &all));
    // A processor that is not there holds nothing back.
    {
        const HeldToProcessor none(-1);
        cpu_set_t now;
        ASSERT_EQ(::sched_getaffinity(0, sizeof now, &now), 0);
        EXPECT_TRUE(CPU_EQUAL(&now, &all));
    }
}

}  // namespace
}  // namespace vesk
