// The run-time error report that ends the program, and its showing once the terminal is restored.
#pragma once

#include <string>
#include <string_view>

#include "system/program_end.hpp"

namespace vesk {

// Where in the source a failure was raised. (std::source_location is not available with every
// compiler the project builds with, the fuzzing one among them.)
struct FailurePlace {
    const char* file = "";
    int line = 0;
    static constexpr FailurePlace current(const char* file = __builtin_FILE(),
                                          int line = __builtin_LINE()) {
        return {file, line};
    }
};

// The whole report as it goes to the console once the terminal is restored, e.g.
// "\nFile not found in module VESK     at address 0035:1A2F\n". The address names the place of
// the failure. A cause, when known, follows on a line of its own in the usual Unix form:
// "vesk: dirmes.sys: Permission denied\n".
std::string errorReport(int code, FailurePlace where, std::string_view cause = {});

// Ends the program with the report; the exit status is the code itself. Never returns.
[[noreturn]] void fatalError(int code, FailurePlace where = FailurePlace::current());
[[noreturn]] void fatalError(int code, std::string_view cause,
                             FailurePlace where = FailurePlace::current());

// A failed operation on a file: the code from the errno table, the file and the system's reason.
[[noreturn]] void fileError(std::string_view file, int error,
                            FailurePlace where = FailurePlace::current());

// How an exception that has reached the top of the program ends it, through the report of any
// failure: the program's own end as it came, a failed allocation as "Out of memory", and anything
// else as an illegal function call, naming what was thrown. To be called inside a catch block
// only.
ProgramEnd endOfCaughtException(FailurePlace where = FailurePlace::current());

// Writes a report on standard error once the terminal is restored. When standard error and input
// are a terminal, it then asks for a key, so that the report stays readable before the shell's
// prompt returns; keys typed before the question is asked do not answer it.
void finishReport(const std::string& report);

}  // namespace vesk
