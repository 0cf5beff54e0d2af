// The benchmark's one table: every figure at every size beside its floor, with the ratio, the time
// per record of the passes, and whether each target is met.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "figures.hpp"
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

struct Run {
    std::vector<int> sizes;            // messages, smallest first
    std::vector<SizeSamples> samples;  // one per size
    int repetitions = 0;
    bool terminal = true;  // whether the terminal rows were measured
    std::string command;   // how the run was started
    std::string loadAtStart;
    // Per size, for xterm-256color and screen; and the start-up of a sparse directory of
    // `sparseMessages` records.
    std::vector<std::array<TerminalBytes, 2>> terminalBytes;
    std::array<std::string, 2> terminalTypes;
    int sparseMessages = 0;
    std::array<StartUpBytes, 2> sparseStartUp{};
};

void printReport(std::ostream& out, const Run& run, const Machine& machine);

}  // namespace vesk::bench
