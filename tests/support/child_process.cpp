/*
 * Starts a program with chosen standard streams, reads what it writes until both outputs end, then
 * waits for it and records its exit status and peak memory. The order matters: a child blocked on
 * a full pipe would never exit, so reading comes before waiting. If the program cannot be started,
 * the result keeps its status of -1.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "processes.hpp"

extern char** environ;

namespace vesk::testing {

namespace {

// One end of a child's standard stream: the descriptor the child gets and the one kept here.
struct StreamEnds {
    int child = -1;
    int parent = -1;
};

StreamEnds openStream(Stream kind, int direction) {
    if (kind == Stream::nothing) return {::open("/dev/null", O_RDWR), -1};
    if (kind == Stream::pipe) {
        int ends[2];
        // Close-on-exec keeps the original descriptors out of the child, which is left with just
        // the copies made on its standard streams.
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        return direction == STDIN_FILENO ? StreamEnds{ends[0], ends[1]}
                                         : StreamEnds{ends[1], ends[0]};
    }
    // O_NOCTTY keeps the new terminal from becoming this process's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
    return {::open(::ptsname(master), O_RDWR | O_NOCTTY), master};
}

// Starts the program with the three standard streams given; the child's ends are closed here
// once it has them. Returns 0 when it could not be started.
pid_t spawn(const std::vector<std::string>& command, const std::array<StreamEnds, 3>& streams) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int stream = 0; stream < 3; ++stream) {
        posix_spawn_file_actions_adddup2(&actions, streams[static_cast<std::size_t>(stream)].child,
                                         stream);
    }
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    // The argument array must end with a null pointer.
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int failure =
        ::posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (const StreamEnds& ends : streams) {
        // While this process held a writing end open, the matching read would never see the end of
        // the output.
        if (ends.child >= 0) ::close(ends.child);
    }
    return failure == 0 ? child : 0;
}

// Reads both outputs to their ends, whichever the child fills first.
void collect(int out, int err, Finished& result) {
    // poll passes over negative descriptors, which is how an output that is not collected, or has
    // already ended, is left out.
    std::array<pollfd, 2> watched{pollfd{out, POLLIN, 0}, pollfd{err, POLLIN, 0}};
    std::array<std::string*, 2> texts{&result.out, &result.err};
    int open = (out >= 0) + (err >= 0);
    char buffer[65536];
    while (open > 0 && ::poll(watched.data(), watched.size(), -1) >= 0) {
        for (std::size_t i = 0; i < watched.size(); ++i) {
            // Any event counts, not just POLLIN: a closed pipe may report a hang-up alone, and the
            // read then returns 0 and ends that stream.
            if (watched[i].fd < 0 || watched[i].revents == 0) continue;
            const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                watched[i].fd = -1;
                --open;
            }
        }
    }
}

void awaitEnd(pid_t child, Finished& result) {
    int status = 0;
    rusage usage{};
    // wait4 gives the resource usage of this one child along with its status.
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) return;
    }
    result.status = exitStatus(status);
    result.peakKilobytes = usage.ru_maxrss;
}

}  // namespace

Finished run(const std::vector<std::string>& command, Stream in, Stream out) {
    const std::array<StreamEnds, 3> streams{openStream(in, STDIN_FILENO),
                                            openStream(out, STDOUT_FILENO),
                                            openStream(Stream::pipe, STDERR_FILENO)};
    Finished result;
    const pid_t child = spawn(command, streams);
    collect(out == Stream::pipe ? streams[STDOUT_FILENO].parent : -1, streams[STDERR_FILENO].parent,
            result);
    if (child != 0) awaitEnd(child, result);
    // The kept ends stay open until the child has ended, so that a terminal it was given is not
    // hung up while it runs.
    for (const StreamEnds& ends : streams) {
        if (ends.parent >= 0) ::close(ends.parent);
    }
    return result;
}

Finished runVesk(std::vector<std::string> arguments, Stream in, Stream out) {
    arguments.insert(arguments.begin(), VESK_BINARY);
    return run(arguments, in, out);
}

}  // namespace vesk::testing
