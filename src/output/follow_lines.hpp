// The lines of --follow: at the first look the lines of --list, after it each message's line of
// --list with its event first (a first column, or the first member of the object), and for a
// removed message what is left of it, its place and its number.
#pragma once

#include <cstdint>

#include "analysis/directory_follow.hpp"
#include "directory/message_directory.hpp"
#include "output/message_line.hpp"

namespace vesk {

struct FollowLines {
    bool json = false;
    ListLines lines;
    bool listing = true;  // the first look: the list of --list, without events
};

void addFollowedMessage(FollowLines& follow, FollowEvent event, std::int64_t position,
                        RecordBytes bytes);
void addRemovedMessage(FollowLines& follow, std::int64_t position, std::int32_t number);

}  // namespace vesk
