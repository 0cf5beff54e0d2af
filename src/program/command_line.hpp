// The command line: which mode the program runs in, in which directory, and in which form a
// script mode answers. Without arguments the program takes over the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/field_counts.hpp"
#include "analysis/message_filter.hpp"
#include "analysis/message_order.hpp"

namespace vesk {

enum class Mode { fullScreen, help, version, stats, survey, list, show, countBy };

struct Invocation {
    Mode mode = Mode::fullScreen;
    bool json = false;
    bool openMetrics = false;                  // --stats in the OpenMetrics text
    bool follow = false;                       // --list, then every change
    bool onlyNew = false;                      // --follow without the list at the start
    int modeOption = 0;                        // the option that chose the mode, for the refusals
    std::int64_t position = 0;                 // --show N: the message as the browser counts it
    bool byNumber = false;                     // --show '#N': N is a message number
    std::string positionText;                  // N as it was written
    std::vector<std::string> directories;      // -C DIR, entered in the order given
    MessageFilter filter;                      // which messages --list, --stats and --follow take
    CountField countField = CountField::from;  // --count-by FIELD
    std::size_t top = 0;                       // --top N: the first N groups; 0 all of them
    bool sorted = false;                       // --sort or --reverse: --list in `order`
    bool sortGiven = false;
    ListOrder order;
};

struct ParsedArguments {
    Invocation invocation;
    std::string problem;  // what is wrong with the arguments; empty when nothing is
};

ParsedArguments parseArguments(int argc, char** argv);

// Enters each -C directory in turn; the first that cannot be entered gives the line that says so.
std::string enterDirectories(const std::vector<std::string>& directories);

// Runs the program as the command line asks; returns the exit status.
int runCommandLine(int argc, char** argv);

}  // namespace vesk
