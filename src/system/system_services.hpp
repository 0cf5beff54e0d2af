// The operating-system services the views use: running a command line, deleting a file, and the
// run-time error report that ends the program.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

struct Display;

// The run-time error codes and their message texts.
enum ErrorCode : int {
    illegalFunctionCall = 5,
    outOfMemory = 7,
    subscriptOutOfRange = 9,
    fileNotFound = 53,
    diskFull = 61,
    inputPastEndOfFile = 62,
    tooManyFiles = 67,
    permissionDenied = 70,
    pathFileAccessError = 75,
};

std::string_view errorMessage(int code);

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
// the failure.
std::string errorReport(int code, FailurePlace where);

// Ends the program with the report; the exit status is the code itself. Never returns.
[[noreturn]] void fatalError(int code, FailurePlace where = FailurePlace::current());

// Writes a report on standard error once the terminal is restored. When standard input and output
// are a terminal, it then asks for a key, so that the report stays readable before the shell's
// prompt returns.
void finishReport(const std::string& report);

// The code for a failed attempt to create or open a file for writing, from errno.
int writeOpenErrorCode(int error);
// The code for a failed write, from errno.
int writeErrorCode(int error);

// Runs a command line through /bin/sh -c and waits for it. What the command writes to its
// standard output and error is printed into the screen model at the cursor, as a command's
// output would appear on the console. Its success is not examined.
void runCommand(Display& display, std::string_view commandLine);

// Deletes a file of the current directory: fatalError(53) when there is none, 75 when refused.
void removeFile(const std::string& name);

}  // namespace vesk
