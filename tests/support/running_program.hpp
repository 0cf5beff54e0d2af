// A program left running while the test acts around it: its standard output a pipe that the test
// reads as lines arrive, its standard error collected, and its end by a signal or a closed pipe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vesk::testing {

class RunningProgram {
  public:
    explicit RunningProgram(const std::vector<std::string>& command);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    // The whole lines that arrive until `count` have come or `limit` has passed, line ends cut.
    std::vector<std::string> lines(std::size_t count, std::chrono::milliseconds limit);
    // Whatever arrives within `limit`: for a test that nothing more is written.
    std::string more(std::chrono::milliseconds limit);
    // Closes the test's end of the pipe, as a reader that has had enough.
    void closeOutput();
    // Sends the signal (none: 0) and waits for the end; returns the raw wait status.
    int stop(int signal);
    // What the program wrote on standard error, once it has ended.
    const std::string& errors() const { return errors_; }

  private:
    bool readSome(std::chrono::milliseconds limit);

    pid_t pid_ = 0;
    int out_ = -1;
    int err_ = -1;
    std::string pending_;
    std::string errors_;
};

// The CPU time, user and system, that a process has used so far, in clock ticks.
long cpuTicks(pid_t pid);

}  // namespace vesk::testing
