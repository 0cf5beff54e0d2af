/*
 * Asks the scheduler for the affinity mask, to count or list its processors, or to narrow it to
 * one for the lifetime of an object.
 */
#include "system/processors.hpp"

#include <sched.h>

#include <cstddef>
#include <thread>

namespace vesk {

int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
    // A mask larger than the set's fixed size: the machine's count stands in.
    const unsigned machine = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown.
    return machine > 0 ? static_cast<int>(machine) : 1;
}

std::vector<int> usableProcessorNumbers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> numbers;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return numbers;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(static_cast<std::size_t>(processor), &set)) numbers.push_back(processor);
    }
    return numbers;
}

HeldToProcessor::HeldToProcessor(int processor) {
    // A number the set cannot hold leaves held_ false, so the destructor changes nothing.
    if (processor < 0 || processor >= CPU_SETSIZE) return;
    // The old mask must be saved before it is narrowed, or nothing could be given back.
    if (::sched_getaffinity(0, sizeof own_, &own_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<std::size_t>(processor), &one);
    held_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

HeldToProcessor::~HeldToProcessor() {
    if (held_) ::sched_setaffinity(0, sizeof own_, &own_);
}

}  // namespace vesk
