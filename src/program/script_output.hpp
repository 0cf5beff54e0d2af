// What every script mode shares: standard output with the first error a write met, and the run of
// a mode that turns its failures into one line on standard error and its exit status.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "system/error_codes.hpp"
#include "system/program_end.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

// Standard output, and the first error a write met; after it nothing more is written.
struct ScriptOutput {
    std::FILE* stream = stdout;
    int error = 0;
};

void emit(ScriptOutput& output, std::string_view text);

// The lines of the lists go out in writes of about this size: one write per line would cost more
// than the line.
inline constexpr std::size_t listChunk = 1024 * 1024;

// Flushes what is left. Returns 0, or the code of the write's error after saying it on standard
// error.
int finishOutput(ScriptOutput& output);

// A script is told the cause alone, "vesk: dirmes.sys: Permission denied": the lines of the report
// after its first, or the error's message when the report names no cause.
void reportFailure(const ProgramEnd& end);

// Runs one mode: its failures end it with their code, as on the screen, but the cause goes to
// standard error in one line and no key is awaited.
template <typename Work>
int answer(Work work) {
    ScriptOutput output;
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
