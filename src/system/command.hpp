// Running another program: one found on PATH, run on descriptors that the caller opened itself,
// with its exit status and what it wrote to standard error handed back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The program the shell would run for `name`: the first entry of PATH (the system's default path
// when PATH is unset) that holds an executable regular file of that name. Empty and relative
// entries are skipped, so the current directory never supplies the program. A name with a slash
// in it is not looked up.
std::optional<std::string> findOnPath(std::string_view name);

struct CommandOutcome {
    int startError = 0;          // errno when the program could not be started
    int exitStatus = -1;         // its exit status, or -1 when a signal ended it
    int signal = 0;              // the signal that ended it
    std::string firstErrorLine;  // the first line of what it wrote to standard error

    bool succeeded() const { return startError == 0 && exitStatus == 0; }
};

// Runs the program at `path` with `arguments` (argument 0 first) and waits for it. Its standard
// input and output are the descriptors given, its standard error a pipe that is read to the end;
// no shell is involved, so no name is opened on the program's behalf.
CommandOutcome runOnDescriptors(const std::string& path, const std::vector<std::string>& arguments,
                                int input, int output);

// The code for a command that could not be started: out of memory, or an illegal function call
// for any other reason.
int startErrorCode(int error);

// How a run that did not succeed went, in the usual Unix form: "sort: exit status 2: <first line
// of its standard error>", "sort: killed by signal 9", "sort: Permission denied".
std::string failureText(std::string_view name, const CommandOutcome& outcome);

}  // namespace vesk
