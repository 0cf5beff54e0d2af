// What the program sends to a terminal, phase by phase: the real binary on a pseudo-terminal of
// 80 x 25 that the benchmark owns, with a TERM of its choosing. Every byte the program writes is
// counted; a phase ends when the program has gone quiet, waiting for a key with no command running.
#pragma once

#include <filesystem>
#include <string>

namespace vesk::bench {

struct TerminalBytes {
    long startUp = 0;
    long analysis = 0;   // from F1 to the results panel
    long firstPage = 0;  // from F2 to the first page prompt
    long page = 0;       // from a key at that prompt to the next page
    long step = 0;       // one browser step, the median of a few
    long exitScreen = 0;
    double passBytesPerSecond = 0;  // F1's progress frames, steady; -1: too few or too short
    long peakKilobytes = 0;         // VmHWM of the program after all of it
    long sortPeakKilobytes = 0;     // the largest peak of a sort it ran
};

struct PtySetting {
    std::string program;
    std::string term;
    // The colour the pseudo-terminal gives as its default background when asked ("rgb:0/0/0"),
    // answering the device attributes after it as every terminal does; empty: it answers nothing.
    std::string defaultBackground;
    std::filesystem::path sortWrapper;  // a folder whose "sort" notes its peaks
    std::filesystem::path peaksFile;    // where it notes them
};

// Runs start-up, F1, F2's first two pages, a few browser steps and the exit screen.
TerminalBytes measureTerminalBytes(const std::filesystem::path& directory,
                                   const PtySetting& setting);

// The message list: one step of the current row within the page, one that scrolls the page, and
// one page; the median of a few of each.
struct ListBytes {
    long rowStep = 0;
    long scrollStep = 0;
    long page = 0;
};

ListBytes measureListBytes(const std::filesystem::path& directory, const PtySetting& setting);

struct StartUpBytes {
    long bytes = 0;
    double passBytesPerSecond = 0;  // the progress frames of its pass, steady; -1: too short
};

// Start-up alone, then ESC: the bytes until the main screen.
StartUpBytes startUpBytes(const std::filesystem::path& directory, const PtySetting& setting);

}  // namespace vesk::bench
