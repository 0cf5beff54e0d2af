// How many processors this process may run on: those of its affinity mask (taskset, a cgroup's
// cpuset), which may be fewer than the machine has.
#pragma once

namespace vesk {

// At least 1.
int usableProcessors();

}  // namespace vesk
