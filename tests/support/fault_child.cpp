/*
 * Runs a case in a forked child, so that its mounts and changes of identity end with it. The child
 * arranges the fault, notes the state of "dirmes.sys", runs the program in-process and sends what
 * it saw through a pipe as text, which the parent turns back into a ChildOutcome. The functions
 * that arrange a fault return nothing on success, or the reason why the case has to be skipped.
 */
#include "fault_child.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "processes.hpp"
#include "program/program.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"
#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk::testing::faults {

namespace fs = std::filesystem;

namespace {

// One line for each field, in the order that parsed reads them. '/' can end each file name because
// no name contains one, and the report goes last because it may hold line ends of its own.
std::string serialised(const ChildOutcome& outcome) {
    std::ostringstream out;
    out << outcome.status << '\n' << outcome.frames << '\n' << outcome.directoryUnchanged << '\n';
    for (const std::string& name : outcome.files) out << name << '/';
    out << '\n' << outcome.listRow << '\n' << outcome.barRow << '\n' << outcome.report;
    return out.str();
}

// An empty text, from a child that ended before it wrote, leaves the defaults, so the status stays
// -1.
ChildOutcome parsed(const std::string& text) {
    ChildOutcome outcome;
    if (text.starts_with("skip\n")) {
        outcome.skipped = text.substr(5);
        return outcome;
    }
    std::istringstream in(text);
    std::string names;
    in >> outcome.status >> outcome.frames >> outcome.directoryUnchanged;
    // Drops the line end after the flag; without this the names would be read as an empty line.
    in.ignore(1);
    std::getline(in, names);
    std::getline(in, outcome.listRow);
    std::getline(in, outcome.barRow);
    // "a/b/" gives "a" and "b"; an empty line gives no names.
    for (std::size_t start = 0, end; (end = names.find('/', start)) != std::string::npos;
         start = end + 1) {
        outcome.files.push_back(names.substr(start, end - start));
    }
    outcome.report.assign(std::istreambuf_iterator<char>(in), {});
    return outcome;
}

// "dirmes.sys" as it stands: what kind of entry, and the bytes of a file. Read with the
// privileges the child started with, whatever the run itself may use.
struct DirectoryEntry {
    fs::file_type type;
    std::string bytes;
    bool operator==(const DirectoryEntry&) const = default;
};

// After asOrdinaryUser the effective user is 65534 and the real one still 0, so this takes root
// back for the reading and then returns to 65534. A symbolic link is reported as a link, not
// followed.
DirectoryEntry directoryEntry() {
    const uid_t running = ::geteuid();
    if (running != ::getuid() && ::seteuid(::getuid()) != 0) ::_exit(3);
    std::error_code ignored;
    DirectoryEntry entry{fs::symlink_status(directoryFileName, ignored).type(), {}};
    if (entry.type == fs::file_type::regular) entry.bytes = fileBytes(directoryFileName);
    if (running != ::geteuid() && ::seteuid(running) != 0) ::_exit(3);
    return entry;
}

// Ends through _exit, so that the copy of the test program in the child runs no exit handlers and
// does not flush output buffered before the fork a second time.
[[noreturn]] void runChild(const ChildCase& c, int channel) {
    std::string message;
    if (const auto why = c.arrange()) {
        message = "skip\n" + *why;
    } else {
        // Taken after the fault is arranged, so that only what happens from here on counts as a
        // change.
        const DirectoryEntry before = directoryEntry();
        EventConsole console(c.keys);
        c.events(console);
        ChildOutcome outcome;
        try {
            const ProgramEnd end = runProgram(console);
            outcome.status = end.status;
            outcome.report = end.report;
        } catch (const ScriptEnded&) {
        }
        // Has to come before the checks below, which may need what it restores.
        c.afterRun();
        // Privileges given up for the run come back for the checks.
        if (::geteuid() != ::getuid() && ::seteuid(::getuid()) != 0) ::_exit(3);
        outcome.frames = console.frames().size();
        outcome.directoryUnchanged = directoryEntry() == before;
        outcome.files = namesHere();
        if (console.frames().size() > 1) {
            outcome.listRow = rowText(console.frames()[1], 7);
            outcome.barRow = rowText(console.frames()[1], statusRow);
        }
        message = serialised(outcome);
    }
    const char* next = message.data();
    // A pipe may take only part of the text at once, so this goes on from where the last write
    // stopped.
    for (std::size_t left = message.size(); left > 0;) {
        const ssize_t done = ::write(channel, next, left);
        if (done <= 0) ::_exit(2);
        next += done;
        left -= static_cast<std::size_t>(done);
    }
    ::_exit(0);
}

}  // namespace

std::string recordBytes(const std::vector<MessageRecord>& records) {
    std::string bytes;
    for (const MessageRecord& record : records) {
        const RecordBuffer buffer = samples::encodeRecord(record);
        bytes.append(buffer.data(), buffer.size());
    }
    return bytes;
}

// The qualified name is needed because this function hides the one in the enclosing namespace.
void expectReport(const ProgramEnd& end, int code, const std::string& cause) {
    testing::expectReport(end, code, errorMessage(code), cause);
}

// Sorted, because a directory is listed in no particular order.
std::vector<std::string> namesHere() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Closing the parent's copy of the write end lets the read loop see the end once the child exits.
// The pipe is emptied before the wait, since a child with more text than the pipe holds would
// otherwise block in its write for ever.
ChildOutcome inChild(const ChildCase& c) {
    int ends[2];
    if (::pipe(ends) != 0) return parsed("skip\nno pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        runChild(c, ends[1]);
    }
    ::close(ends[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    EXPECT_EQ(testing::awaitExit(child), 0) << "the child failed";
    return parsed(text);
}

// The mounts are made private first, or the tmpfs could spread back to the namespace that the
// parent uses.
std::optional<std::string> ownFileSystem(const std::string& options) {
    const fs::path here = fs::current_path();
    if (::unshare(CLONE_NEWNS) != 0) return "no mount namespace: " + std::string{strerror(errno)};
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", here.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return "cannot mount a tmpfs: " + std::string{strerror(errno)};
    }
    // The old directory lies under the new file system now; step onto it.
    if (::chdir(here.c_str()) != 0) return "cannot enter the tmpfs";
    return std::nullopt;
}

// A remount needs a mount point, so the current directory must be one, as it is after
// ownFileSystem.
bool madeReadOnly() {
    const std::string here = fs::current_path().string();
    return ::mount(nullptr, here.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// The group changes before the user, because giving up root first would take away the right to
// change it. A run that is not root is an ordinary user already.
std::optional<std::string> asOrdinaryUser() {
    fs::permissions(".", fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    if (::geteuid() != 0) return std::nullopt;
    if (::setegid(65534) != 0 || ::seteuid(65534) != 0) return "cannot become nobody";
    return std::nullopt;
}

void writeMessages(const std::vector<MessageRecord>& messages) {
    samples::writeDirectory(directoryFileName, messages);
}

// The iterator does not yield "." itself, hence the separate chown; lchown changes a link rather
// than its target.
std::optional<std::string> givenToTheServer() {
    if (::geteuid() != 0) return "not root";
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        if (::lchown(entry.path().c_str(), serverUser, serverUser) != 0) return "cannot chown";
    }
    if (::chown(".", serverUser, serverUser) != 0) return "cannot chown the directory";
    return std::nullopt;
}

// Only the saved identity stays 0, which lets afterRun take root back. runChild does not do so by
// itself, as it sees equal real and effective users.
std::optional<std::string> asTheServer() {
    if (::setresgid(serverUser, serverUser, 0) != 0 || ::setresuid(serverUser, serverUser, 0) != 0)
        return "cannot become the server";
    return std::nullopt;
}

}  // namespace vesk::testing::faults
