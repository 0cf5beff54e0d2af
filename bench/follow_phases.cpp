#include "follow_phases.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis/directory_follow.hpp"
#include "figures.hpp"
#include "processes.hpp"
#include "system/processors.hpp"

namespace vesk::bench {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Numbers far above those of the generated messages, one for each appended message.
std::int32_t nextNumber = 2000000000;

double processCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The file cut to its whole records (a record half written would take the first append as its
// rest), and one more message at its end: the last one's bytes under a number of its own.
void appendMessage(const fs::path& file) {
    const auto whole = fs::file_size(file) / recordLength * recordLength;
    fs::resize_file(file, whole);
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    RecordBuffer record{};
    stream.seekg(static_cast<std::streamoff>(whole - recordLength));
    stream.read(record.data(), record.size());
    const std::int32_t number = nextNumber++;
    std::memcpy(record.data() + recordPlace::number.offset, &number, sizeof number);
    stream.seekp(static_cast<std::streamoff>(whole));
    stream.write(record.data(), record.size());
    if (!stream.flush()) throw std::runtime_error("cannot append to " + file.string());
}

struct Look {
    double seconds = 0;
    double cpu = 0;
    std::size_t events = 0;
};

// A look as vesk --follow makes it; `listing` false for the first look of --new, which tells
// nothing of the messages it meets.
Look timeLook(KnownMessages& known, bool listing) {
    Look look;
    FollowReport report{[&](FollowEvent, std::int64_t, RecordBytes) { ++look.events; },
                        [&](std::int64_t, std::int32_t) { ++look.events; }};
    if (!listing) report.message = {};
    const auto start = Clock::now();
    const double cpu = processCpuSeconds();
    MessageDirectory directory = openDirectory();
    followDirectory(known, directory, {}, followWorkers(usableProcessors()), report);
    look.cpu = processCpuSeconds() - cpu;
    look.seconds = secondsBetween(start, Clock::now());
    return look;
}

// The floor's read, the file from its start to its end in the passes' blocks, timed by its
// processor time as a look is: on a loaded machine the wall-clock time of either is mostly waiting.
double floorCpuSeconds(const fs::path& file) {
    const int handle = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) throw std::runtime_error("cannot open " + file.string());
    std::vector<char> block(static_cast<std::size_t>(blockRecords * recordLength));
    const double start = processCpuSeconds();
    for (;;) {
        const ssize_t got = ::read(handle, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
    }
    const double used = processCpuSeconds() - start;
    ::close(handle);
    return used;
}

// A vesk --follow --new in `place`, its standard output a pipe that the benchmark reads.
struct Follower {
    pid_t pid = -1;
    int output = -1;
    std::string pending;

    explicit Follower(const fs::path& place) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> words{VESK_BINARY, "-C", place.string(), "--follow", "--new"};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork");
        if (pid == 0) {
            ::dup2(ends[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(ends[1]);
        output = ends[0];
    }
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;
    ~Follower() {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(output);
    }

    // Waits for a whole line, at most `limit`.
    bool line(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (pending.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) return false;
            pollfd wait{output, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t got = ::read(output, chunk, sizeof chunk);
            if (got <= 0) return false;
            pending.append(chunk, static_cast<std::size_t>(got));
        }
        pending.erase(0, pending.find('\n') + 1);
        return true;
    }

    // Until its processor time has not grown for a while: it waits for the next change.
    void settle() const {
        std::this_thread::sleep_for(500ms);
        for (double last = -1;;) {
            const double now = cpuSeconds(pid);
            if (now == last) return;
            last = now;
            std::this_thread::sleep_for(300ms);
            stopIfInterrupted();
        }
    }
};

}  // namespace

FollowFigures measureFollow(const fs::path& place, int changes) {
    const fs::path file = place / directoryFileName;
    FollowFigures figures;
    const fs::path back = fs::current_path();
    fs::current_path(place);
    {
        KnownMessages known;
        figures.readySeconds = timeLook(known, false).seconds;
        std::vector<double> cpu;
        std::vector<double> floorCpu;
        for (int i = 0; i < changes; ++i) {
            appendMessage(file);
            const Look look = timeLook(known, true);
            if (look.events != 1) throw std::runtime_error("a follow's look missed the append");
            cpu.push_back(look.cpu);
            floorCpu.push_back(floorCpuSeconds(file));
        }
        figures.changeCpu = median(cpu);
        figures.floorCpu = median(floorCpu);
    }
    fs::current_path(back);

    Follower follower(place);
    follower.settle();
    std::vector<double> lines;
    for (int i = 0; i < changes; ++i) {
        const auto start = Clock::now();
        appendMessage(file);
        if (!follower.line(10s)) throw std::runtime_error("vesk --follow printed no line");
        lines.push_back(secondsBetween(start, Clock::now()));
        follower.settle();
    }
    figures.lineSeconds = median(lines);
    figures.peakKilobytes = static_cast<double>(peakResidentKilobytes(follower.pid));
    return figures;
}

double followBaseKilobytes(const fs::path& place) {
    Follower follower(place);
    follower.settle();
    return static_cast<double>(peakResidentKilobytes(follower.pid));
}

}  // namespace vesk::bench
