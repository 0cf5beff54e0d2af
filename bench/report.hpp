// The benchmark's one table: every figure at every size beside its floor, with the ratio, the time
// per record of the passes, and whether each target is met.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "figures.hpp"
#include "page_cache.hpp"
#include "terminal_bytes.hpp"

namespace vesk::bench {

struct Machine {
    std::string processor;
    std::string memory;
    std::string system;
    std::string tools;
};

Machine describeMachine();

// The load averages over 1, 5 and 15 minutes: other work on the machine blurs every figure.
std::string loadAverages();

struct TerminalKind {
    std::string_view name;  // as the table shows it
    std::string_view term;
    std::string_view defaultBackground;  // what it answers when asked; empty: silent
};

// What a count by a field takes for each different text: on a directory of `texts` messages, each
// with a text of `codes` codes of its own in the field.
struct TextMemory {
    std::string field;
    long texts = 0;
    int codes = 0;
    double bytesPerText = 0;
};

struct Run {
    std::vector<int> sizes;                // messages, smallest first
    std::vector<SizeSamples> samples;      // one per size
    std::vector<ModeSamples> modeSamples;  // one per size
    std::vector<CacheState> cacheStates;   // one per size, as the repetitions began
    int repetitions = 0;
    bool terminal = true;     // whether the terminal rows were measured
    bool countsOnly = false;  // only the counts' rows (--counts-only)
    std::string command;      // how the run was started
    std::string loadAtStart;
    // Per size and kind of terminal; and the start-up of a sparse directory of `sparseMessages`
    // records on each kind.
    std::vector<std::vector<TerminalBytes>> terminalBytes;
    std::vector<TerminalKind> terminalKinds;
    int sparseMessages = 0;
    std::vector<StartUpBytes> sparseStartUp;
    std::vector<TextMemory> textMemory;
};

void printReport(std::ostream& out, const Run& run, const Machine& machine);

}  // namespace vesk::bench
