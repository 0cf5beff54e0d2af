// Running a built program from outside, as a shell would: its standard streams connected to
// nothing, a pipe or a terminal, its output and exit status collected.
#pragma once

#include <string>
#include <vector>

namespace vesk::testing {

// What a child's standard input or output is connected to.
enum class Stream { nothing, pipe, terminal };

struct Finished {
    int status = -1;  // the exit status, or -1 when the child did not exit normally
    std::string out;
    std::string err;
    // The child's peak resident memory in KiB, as wait4 reports it: at least this process's own
    // size, whose pages the child shared until it started the program.
    long peakKilobytes = 0;
};

// Runs a program found on PATH (or named by its path) and waits for it; standard error is always
// collected, standard output when it is a pipe. The outputs are read while it runs, so a large
// output cannot stall it.
Finished run(const std::vector<std::string>& command, Stream in = Stream::nothing,
             Stream out = Stream::pipe);

// The program under test, with these arguments.
Finished runVesk(std::vector<std::string> arguments, Stream in = Stream::nothing,
                 Stream out = Stream::pipe);

}  // namespace vesk::testing
