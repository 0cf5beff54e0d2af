#include "processes.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace vesk::testing {

int exitStatus(int waitStatus) {
    if (waitStatus == -1) return -1;
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

int awaitExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return exitStatus(status);
}

int shellStatus(const std::string& command) {
    return exitStatus(std::system(command.c_str()));
}

std::string readAll(int descriptor) {
    std::string text;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace vesk::testing
