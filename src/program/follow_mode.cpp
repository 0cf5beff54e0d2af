#include "program/follow_mode.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "analysis/directory_follow.hpp"
#include "analysis/message_filter.hpp"
#include "output/follow_lines.hpp"
#include "program/script_output.hpp"
#include "system/file_handle.hpp"
#include "system/file_watch.hpp"
#include "system/process_settings.hpp"
#include "system/processors.hpp"

namespace vesk {

namespace {

struct Follower {
    ScriptOutput& output;
    FollowLines follow;
};

void writeLines(Follower& follower) {
    emit(follower.output, bufferedLines(follower.follow.lines.buffer));
    clearLines(follower.follow.lines.buffer);
}

void addMessage(Follower& follower, FollowEvent event, std::int64_t position, RecordBytes bytes) {
    addFollowedMessage(follower.follow, event, position, bytes);
    if (follower.follow.lines.buffer.used >= listChunk) writeLines(follower);
}

// The removed come last in a batch, after the lines gathered before them.
void addRemoved(Follower& follower, std::int64_t position, std::int32_t number) {
    addRemovedMessage(follower.follow, position, number);
    if (follower.follow.lines.buffer.used >= listChunk) writeLines(follower);
}

// Each batch reaches the reader at once, whatever standard output is.
void flushBatch(Follower& follower) {
    writeLines(follower);
    if (follower.output.error == EPIPE) endAsClosedPipe();
}

// What each look follows, and with how many workers.
struct Following {
    RecordTest includes;
    int workers = 0;
};

void look(Follower& follower, KnownMessages& known, const Following& following, bool quiet) {
    MessageDirectory directory = openDirectory();
    FollowReport report{
        [&](FollowEvent event, std::int64_t position, RecordBytes bytes) {
            addMessage(follower, event, position, bytes);
        },
        [&](std::int64_t position, std::int32_t number) { addRemoved(follower, position, number); },
    };
    if (quiet) report.message = {};
    followDirectory(known, directory, following.includes, following.workers, report);
    flushBatch(follower);
}

// Without a filter, no test at all: every record is followed.
RecordTest followedRecords(const MessageFilter& filter) {
    if (!anyFilter(filter)) return {};
    return [&filter](RecordBytes bytes) { return passesFilter(filter, bytes); };
}

// Standard output as a pipe or socket, whose reader may go away while nothing is written; -1 for
// anything else.
int pipeOutput() {
    return isPipeOrSocket(STDOUT_FILENO) ? STDOUT_FILENO : -1;
}

}  // namespace

int runFollow(const FollowRequest& request) {
    return answer([&request](ScriptOutput& output) {
        // Watched before the first look, so that nothing changes unseen between the two.
        FileWatch watch = watchFile(directoryFileName);
        const int reader = pipeOutput();
        Follower follower{output, {request.json, {lineBuffer(listChunk), {}}, true}};
        KnownMessages known;
        const Following following{followedRecords(request.filter),
                                  followWorkers(usableProcessors())};
        look(follower, known, following, request.onlyNew);
        follower.follow.listing = false;
        while (output.error == 0) {
            if (awaitChange(watch, reader) == WatchWake::outputClosed) endAsClosedPipe();
            look(follower, known, following, false);
        }
        return 0;
    });
}

}  // namespace vesk
