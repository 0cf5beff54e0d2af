// --follow as the benchmark measures it: the first look that --new makes before it is ready, and
// the look after a message is appended, in-process for their exact processor time; the program
// itself for the time from an append to its line and for what it holds a message.
#pragma once

#include <filesystem>

namespace vesk::bench {

struct FollowFigures {
    double readySeconds = 0;   // the first look, as --new makes it: wall-clock time
    double changeCpu = 0;      // the processor time of a look after one appended message
    double floorCpu = 0;       // the processor time of the floor's read of the same file
    double lineSeconds = 0;    // vesk --follow --new: from an append to its line
    double peakKilobytes = 0;  // VmHWM of that vesk once it has followed the appends
};

// On a copy of a directory that the benchmark may change (messages are appended to it), with the
// current directory left as it was. Each figure of a change is the median of `changes` appends.
FollowFigures measureFollow(const std::filesystem::path& place, int changes);

// VmHWM of vesk --follow --new on a directory without messages: what it holds before any message.
double followBaseKilobytes(const std::filesystem::path& place);

}  // namespace vesk::bench
