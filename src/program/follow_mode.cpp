#include "program/follow_mode.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "analysis/directory_follow.hpp"
#include "program/list_lines.hpp"
#include "program/script_output.hpp"
#include "system/file_watch.hpp"

namespace vesk {

namespace {

struct Follower {
    ScriptOutput& output;
    ListLines lines;
    bool listing = true;  // the first look: the list of --list, without events
};

std::string& text(Follower& follower) {
    return gatheredText(follower.lines);
}

void drainFull(Follower& follower) {
    if (text(follower).size() < listChunk) return;
    emit(follower.output, text(follower));
    text(follower).clear();
}

// The line of --list, the event before it: a first column, or the first key of the object.
void addMessage(Follower& follower, FollowEvent event, std::int64_t position, RecordBytes bytes) {
    std::string& lines = text(follower);
    const std::size_t start = lines.size();
    const std::string name{followEventName(event)};
    if (!follower.listing && !follower.lines.json) lines += name + '\t';
    appendListLine(follower.lines, position, bytes);
    if (!follower.listing && follower.lines.json) {
        assert(lines[start] == '{');
        lines.insert(start + 1, "\"event\":\"" + name + "\",");
    }
    lines += '\n';
    drainFull(follower);
}

// What is left of a removed message: its place and number; the other columns stay empty.
void addRemoved(Follower& follower, std::int64_t position, std::int32_t number) {
    const std::string name{followEventName(FollowEvent::removed)};
    if (follower.lines.json) {
        const nlohmann::ordered_json line{
            {"event", name}, {"position", position}, {"number", number}};
        text(follower) += line.dump();
    } else {
        const std::string noText(messageFieldCount - 4, '\t');
        text(follower) +=
            name + '\t' + std::to_string(position) + "\t\t\t" + std::to_string(number) + noText;
    }
    text(follower) += '\n';
    drainFull(follower);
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
    emit(follower.output, text(follower));
    text(follower).clear();
    if (follower.output.error == 0 && std::fflush(follower.output.stream) != 0) {
        follower.output.error = errno;
    }
    if (follower.output.error == EPIPE) endAsClosedPipe();
}

void look(Follower& follower, KnownMessages& known, bool quiet) {
    MessageDirectory directory = openDirectory();
    const FollowReport report{
        [&](FollowEvent event, std::int64_t position, RecordBytes bytes) {
            if (!quiet) addMessage(follower, event, position, bytes);
        },
        [&](std::int64_t position, std::int32_t number) { addRemoved(follower, position, number); },
    };
    followDirectory(known, directory, {}, report);
    flushBatch(follower);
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
        Follower follower{output, ListLines{request.json}};
        KnownMessages known;
        look(follower, known, request.onlyNew);
        follower.listing = false;
        while (output.error == 0) {
            if (awaitChange(watch, reader) == WatchWake::outputClosed) endAsClosedPipe();
            look(follower, known, false);
        }
        return 0;
    });
}

}  // namespace vesk
