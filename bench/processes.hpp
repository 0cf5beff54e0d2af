// Other programs as the benchmark sees them: started and waited for, and read from outside through
// /proc while they run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::bench {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point start, Clock::time_point end);

struct ChildRun {
    std::string output;  // standard output and error
    int status = 0;      // as waitpid reports it
    double seconds = 0;  // from the fork to the end of the wait
};

// Runs `arguments` (the program first, looked up in PATH) in `directory`, or where the benchmark
// stands when that is empty, with standard input from /dev/null.
ChildRun runChild(const std::vector<std::string>& arguments,
                  const std::filesystem::path& directory);

// The first line a command prints, or the empty text when it cannot run.
std::string firstLineOf(const std::vector<std::string>& arguments);

// Processor time (user and system) that a running process has used so far, from /proc/PID/stat.
double cpuSeconds(pid_t pid);

// VmHWM of a running process, from /proc/PID/status.
long peakResidentKilobytes(pid_t pid);

// Ctrl-C and its kin only raise a flag, so that the benchmark ends at its next look at the flag
// and clears up after itself (the scratch directory, the tmux server). A broken pipe is an error
// like any other, not the end of the process.
void catchInterrupts();
// Throws once an interrupt has come.
void stopIfInterrupted();

}  // namespace vesk::bench
