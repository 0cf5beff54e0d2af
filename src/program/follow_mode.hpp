// --follow: the list of --list, then a line for every message that is new, changed or removed,
// for as long as the program runs. Each line is the message's line of --list with the event
// first. It ends only by a signal (its usual status), a reader that closed the pipe (as SIGPIPE
// would end it), or a failing file or write (its code, as every script mode).
#pragma once

#include "analysis/message_filter.hpp"

namespace vesk {

struct FollowRequest {
    bool json = false;
    bool onlyNew = false;  // no list at the start: only what changes after it
    MessageFilter filter;  // the messages followed; one that starts or stops passing comes or goes
};

int runFollow(const FollowRequest& request);

}  // namespace vesk
