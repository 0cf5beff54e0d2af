// What every script mode shares: standard output with the first error a write met, and the run of
// a mode that turns its failures into one line on standard error and its exit status.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "system/error_codes.hpp"
#include "system/program_end.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

// Standard output, and the first error a write met; after it nothing more is written. Each text
// goes to the descriptor as it is emitted: the lists hand over large chunks already.
struct ScriptOutput {
    int descriptor = STDOUT_FILENO;
    int error = 0;
};

void emit(ScriptOutput& output, std::string_view text);

// The lines of the lists go out in writes of about this size: one write per line would cost more
// than the line.
inline constexpr std::size_t listChunk = 1024 * 1024;

// Returns 0, or the code of the first write's error after saying it on standard error.
int finishOutput(ScriptOutput& output);

// A script is told the cause alone, "vesk: dirmes.sys: Permission denied": the lines of the report
// after its first, or the error's message when the report names no cause.
void reportFailure(const ProgramEnd& end);

// Standard output that is the directory file itself (`vesk --list >> dirmes.sys`) would feed the
// answer back into the server's index, which would grow without end: refused before anything is
// written, in one line, with the status of bad arguments.
bool outputIsTheInput(const ScriptOutput& output);

// Runs one mode: its failures end it with their code, as on the screen, but the cause goes to
// standard error in one line and no key is awaited.
template <typename Work>
int answer(Work work) {
    ScriptOutput output;
    if (outputIsTheInput(output)) return 2;
    int status = 0;
    try {
        status = work(output);
    } catch (...) {
        const ProgramEnd end = endOfCaughtException();
        finishOutput(output);
        reportFailure(end);
        return end.status;
    }
    const int written = finishOutput(output);
    return status != 0 ? status : written;
}

}  // namespace vesk
