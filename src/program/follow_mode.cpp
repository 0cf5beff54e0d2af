#include "program/follow_mode.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "analysis/directory_follow.hpp"
#include "analysis/message_fields.hpp"
#include "analysis/message_filter.hpp"
#include "analysis/message_line.hpp"
#include "program/script_output.hpp"
#include "system/file_watch.hpp"

namespace vesk {

namespace {

struct Follower {
    ScriptOutput& output;
    bool json;
    ListLines lines{lineBuffer(listChunk), {}};
    bool listing = true;  // the first look: the list of --list, without events
};

void writeLines(Follower& follower) {
    emit(follower.output, bufferedLines(follower.lines.buffer));
    clearLines(follower.lines.buffer);
}

// The line of --list, the event before it: a first column, or the first member of the object.
void addMessage(Follower& follower, FollowEvent event, std::int64_t position, RecordBytes bytes) {
    const std::string name{followEventName(event)};
    if (follower.json) {
        const std::string lead = follower.listing ? "" : "\"event\":\"" + name + "\"";
        appendJsonLine(follower.lines, position, bytes, lead);
    } else {
        appendRowLine(follower.lines, position, bytes, follower.listing ? "" : name);
    }
    if (follower.lines.buffer.used >= listChunk) writeLines(follower);
}

// What is left of a removed message: its place and number; the other columns stay empty. The
// removed come last in a batch, after the lines gathered before them.
void addRemoved(Follower& follower, std::int64_t position, std::int32_t number) {
    writeLines(follower);
    const std::string name{followEventName(FollowEvent::removed)};
    if (follower.json) {
        const nlohmann::ordered_json line{
            {"event", name}, {"position", position}, {"number", number}};
        emit(follower.output, line.dump() + "\n");
    } else {
        const std::string noText(messageFieldCount - 4, '\t');
        emit(follower.output, name + '\t' + std::to_string(position) + "\t\t\t" +
                                  std::to_string(number) + noText + "\n");
    }
}

// A reader that went away ends the program as it would have without SIGPIPE ignored or blocked.
[[noreturn]] void endAsClosedPipe() {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
    std::raise(SIGPIPE);
    _exit(128 + SIGPIPE);
}

// Each batch reaches the reader at once, whatever standard output is.
void flushBatch(Follower& follower) {
    writeLines(follower);
    if (follower.output.error == EPIPE) endAsClosedPipe();
}

void look(Follower& follower, KnownMessages& known, const RecordTest& includes, bool quiet) {
    MessageDirectory directory = openDirectory();
    const FollowReport report{
        [&](FollowEvent event, std::int64_t position, RecordBytes bytes) {
            if (!quiet) addMessage(follower, event, position, bytes);
        },
        [&](std::int64_t position, std::int32_t number) { addRemoved(follower, position, number); },
    };
    followDirectory(known, directory, includes, report);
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
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0) return -1;
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ? STDOUT_FILENO : -1;
}

}  // namespace

int runFollow(const FollowRequest& request) {
    return answer([&request](ScriptOutput& output) {
        // Watched before the first look, so that nothing changes unseen between the two.
        FileWatch watch = watchFile(directoryFileName);
        const int reader = pipeOutput();
        Follower follower{output, request.json};
        KnownMessages known;
        const RecordTest includes = followedRecords(request.filter);
        look(follower, known, includes, request.onlyNew);
        follower.listing = false;
        while (output.error == 0) {
            if (awaitChange(watch, reader) == WatchWake::outputClosed) endAsClosedPipe();
            look(follower, known, includes, false);
        }
        return 0;
    });
}

}  // namespace vesk
