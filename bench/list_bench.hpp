// The F4 message list's figures: opening it and putting it in each order, reversed and narrowed,
// timed in-process on the headless console in a process of its own, beside the block floor of the
// same file; the memory it takes beyond the program's base; what showing a message the server
// appended costs; and the bytes a step and a page send to the terminal. Each with its verdict.
#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "terminal_bytes.hpp"

namespace vesk::bench {

inline constexpr std::size_t listOrders = 6;  // number, date, From, To, @ BBS, size

// One run of the list on a directory, in seconds.
struct ListPhases {
    double open = 0;  // F4, in the file's order
    std::array<double, listOrders> orders{};
    double reversed = 0;             // S on the last order
    double narrowed = 0;             // f "to ALL", in the file's order
    double changeSeconds = 0;        // from a message appended to the list waiting again with it
    double changeProcessor = 0;      // the processor time of that
    double sortedChangeSeconds = 0;  // the same with the newest first (S on the date's order)
    double sortedChangeProcessor = 0;
    long baseKilobytes = 0;  // the program's resident size at its main screen
    long peakKilobytes = 0;  // its peak from there on
};

// Runs the program headless in `directory`, the changes only when asked (each appends a record
// to the file, in the file's order and then with the newest first; the records are cut off again
// at the end). What `vesk-bench --list-phases` runs in a process of
// its own and prints on one line.
ListPhases timeListPhases(bool change);
int printListPhases(const std::filesystem::path& directory, bool change);

// The same in a child process of this benchmark, so that its memory is its own.
ListPhases listPhasesInChild(const std::filesystem::path& directory, bool change);

struct ListSize {
    int messages = 0;
    std::vector<ListPhases> runs;
    std::vector<double> floors;  // the block floor of the file, beside each run
    bool change = false;
    // Per kind of terminal, once.
    std::vector<ListBytes> bytes;
};

void printListReport(std::ostream& out, const std::vector<ListSize>& sizes,
                     const std::vector<std::string>& terminalNames);

}  // namespace vesk::bench
