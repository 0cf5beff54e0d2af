/*
 * Reads, decodes and handles one record per pass for both modes, with program.currentRecord naming
 * the record to read. Analysis gathers its totals in local counters and leaves through the results
 * panel; browsing leaves when the step after the read returns false, or at the directory's end.
 */
#include "views/record_loop.hpp"

#include <cstdint>

#include "directory/message_directory.hpp"
#include "shell/program.hpp"
#include "shell/status_bar.hpp"
#include "views/analysis.hpp"
#include "views/browser.hpp"

namespace vesk {

std::string recordLoop(Program& program) {
    const bool analysing = program.analysisMode == 1;
    TextScreen& screen = program.display.screen;
    MessageDirectory directory = openDirectory();
    program.currentRecord = 2;
    AnalysisCounters counters{};
    clearWindow(screen);
    if (analysing) showNotice(program.display, "One moment please, analysing...");
    for (;;) {
        if (analysing) {
            showProgress(program.display, program.currentRecord);
        } else {
            browserPreStep(program);
            if (atEnd(directory)) exitScreen(program);
        }
        readRecord(directory, static_cast<std::int64_t>(program.currentRecord));
        const MessageRecord record = decodeRecord(directory.buffer);
        if (analysing) {
            // Tested after the read but before countRecord, so the pass that meets the end adds
            // nothing to the totals.
            if (atEnd(directory)) return showResults(program, directory, counters);
            advanceRecord(program);
            countRecord(counters, record);
        } else if (!browserPostStep(program, directory, record)) {
            return {};
        }
    }
}

}  // namespace vesk
