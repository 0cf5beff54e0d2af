// The files of the survey's floor: the collected lines, which the bench writes once beside each
// directory, and what the system's sort makes of them. Named as the survey on the screen names its
// scratch files, in the floor's own folder.
#pragma once

namespace vesk::bench {

inline constexpr const char* floorTextsName = "tofields";
inline constexpr const char* floorSortedName = "tofields.srt";

}  // namespace vesk::bench
