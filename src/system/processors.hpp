// How many processors this process may run on: those of its affinity mask (taskset, a cgroup's
// cpuset), which may be fewer than the machine has; and a thread held to one of them.
#pragma once

#include <sched.h>

#include <vector>

namespace vesk {

// At least 1.
int usableProcessors();

// The numbers of the processors of the affinity mask, in order; empty where it cannot be read.
std::vector<int> usableProcessorNumbers();

// Holds the calling thread to one processor while it lives, and gives it back the mask it had.
// Where the system refuses, the thread runs where it may as before.
class HeldToProcessor {
  public:
    explicit HeldToProcessor(int processor);
    HeldToProcessor(const HeldToProcessor&) = delete;
    HeldToProcessor& operator=(const HeldToProcessor&) = delete;
    ~HeldToProcessor();

  private:
    cpu_set_t own_{};
    bool held_ = false;
};

}  // namespace vesk
