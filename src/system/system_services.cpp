/*
 * Turns failures into BASIC-style error reports, runs shell commands whose output is shown on the
 * program's own screen, and removes files. A failure throws a ProgramEnd with the code and the
 * finished report, so destructors run on the way out; finishReport later writes that report. A
 * command passes through a pipe: the shell is started, its output read to the end, the child
 * waited for, and the text then put on the screen.
 */
#include "system/system_services.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>

#include "terminal/display.hpp"
#include "terminal/program_end.hpp"

// Handed to the shell, so that a command sees the program's own environment.
extern char** environ;

namespace vesk {

namespace {

struct ErrorText {
    int code;
    std::string_view message;
};

// Searched by code in errorMessage; a code without an entry here gets the general text there.
constexpr std::array errorTexts{
    ErrorText{illegalFunctionCall, "Illegal function call"},
    ErrorText{outOfMemory, "Out of memory"},
    ErrorText{subscriptOutOfRange, "Subscript out of range"},
    ErrorText{fileNotFound, "File not found"},
    ErrorText{diskFull, "Disk full"},
    ErrorText{inputPastEndOfFile, "Input past end of file"},
    ErrorText{tooManyFiles, "Too many files"},
    ErrorText{permissionDenied, "Permission denied"},
    ErrorText{pathFileAccessError, "Path/File access error"},
};

// A line of 124 characters still runs; one of 125 is an illegal function call.
constexpr std::size_t longestCommandLine = 124;
// What a command may leave on the screen; the rest of a runaway output is dropped.
constexpr std::size_t commandOutputLimit = 64 * 1024;

// The segment names the source file and the offset its line, so a report tells where it came from.
std::string failureAddress(FailurePlace where) {
    const auto file = std::hash<std::string_view>{}(where.file);
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%04X:%04X", static_cast<unsigned>(file & 0xFFFFu),
                  static_cast<unsigned>(where.line) & 0xFFFFu);
    return text.data();
}

// Owns both ends, with -1 for one that is not open, so that they are closed even when a failure
// throws halfway.
struct CommandPipe {
    int readEnd = -1;
    int writeEnd = -1;
    ~CommandPipe() {
        if (readEnd >= 0) ::close(readEnd);
        if (writeEnd >= 0) ::close(writeEnd);
    }
};

// Starts /bin/sh -c with standard input from /dev/null and both outputs into the pipe.
pid_t startShell(std::string_view commandLine, CommandPipe& output) {
    int ends[2];
    // Close-on-exec keeps the original ends out of the shell; the copies that dup2 makes on 1 and
    // 2 do not carry the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        fatalError(errno == ENOMEM ? outOfMemory : illegalFunctionCall);
    output.readEnd = ends[0];
    output.writeEnd = ends[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.writeEnd, 1);
    posix_spawn_file_actions_adddup2(&actions, output.writeEnd, 2);
    // The shell needs a zero-terminated, writable argument, which a string_view does not promise.
    std::string line{commandLine};
    std::array<char*, 4> arguments{const_cast<char*>("sh"), const_cast<char*>("-c"), line.data(),
                                   nullptr};
    pid_t child = 0;
    const int failure =
        posix_spawn(&child, "/bin/sh", &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output.writeEnd);
    // Our copy must be closed before reading, or collectOutput would never see the end of the
    // output. The -1 keeps the destructor from closing the number again.
    output.writeEnd = -1;
    // posix_spawn returns its error rather than setting errno.
    if (failure != 0) fatalError(failure == ENOMEM ? outOfMemory : illegalFunctionCall);
    return child;
}

std::string collectOutput(int readEnd) {
    std::string output;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = ::read(readEnd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return output;
        // Never below zero, since output stops growing at the limit. Once room is 0 the loop still
        // reads and drops, for a command facing a full pipe would block and never end.
        const auto room = commandOutputLimit - output.size();
        output.append(chunk.data(), std::min(static_cast<std::size_t>(got), room));
    }
}

// Collects the ended child so that no zombie is left. Its exit status is not looked at: a command
// that fails is no error here.
void awaitChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// A command's CR LF is one line break on the screen, as on a console.
std::string asScreenText(const std::string& output) {
    std::string text;
    text.reserve(output.size());
    for (std::size_t i = 0; i < output.size(); ++i) {
        // "a\r\nb" becomes "a\nb"; a CR with anything else after it, or at the very end, is kept.
        if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') continue;
        text += output[i];
    }
    return text;
}

}  // namespace

std::string_view errorMessage(int code) {
    for (const ErrorText& entry : errorTexts) {
        if (entry.code == code) return entry.message;
    }
    return "Unprintable error";
}

std::string errorReport(int code, FailurePlace where) {
    std::string report = "\n";
    report += errorMessage(code);
    report += " in module VESK     at address " + failureAddress(where) + "\n";
    return report;
}

void fatalError(int code, FailurePlace where) {
    throw ProgramEnd{code, errorReport(code, where)};
}

// Sorts the errno of a failed open for writing: no descriptors left, a file in use, no space and
// no memory have codes of their own, and the rest is an access error.
int writeOpenErrorCode(int error) {
    switch (error) {
        case EMFILE:
        case ENFILE:
            return tooManyFiles;
        case EAGAIN:
        case ETXTBSY:
        case EBUSY:
            return permissionDenied;
        case ENOSPC:
        case EDQUOT:
            return diskFull;
        case ENOMEM:
            return outOfMemory;
        default:
            return pathFileAccessError;
    }
}

int writeErrorCode(int error) {
    switch (error) {
        case ENOSPC:
        // A file grown past the size allowed counts as a full disk, like a quota that is used up.
        case EFBIG:
        case EDQUOT:
            return diskFull;
        default:
            return pathFileAccessError;
    }
}

void runCommand(Display& display, std::string_view commandLine) {
    if (commandLine.size() > longestCommandLine) fatalError(illegalFunctionCall);
    // What is still pending goes out first, so that the terminal is up to date before the command
    // starts.
    display.console.flush(display.screen);
    CommandPipe output;
    const pid_t child = startShell(commandLine, output);
    // Read before waiting: a command with more output than the pipe holds could not end until
    // someone reads it.
    const std::string written = collectOutput(output.readEnd);
    awaitChild(child);
    // The command may have written to the terminal itself, past the pipe.
    display.console.redrawAll();

    TextScreen& screen = display.screen;
    // Character by character, as a console shows a program's output: no fit rule for the whole.
    for (const char& c : asScreenText(written))
        putText(screen, std::string_view{&c, 1}, Ending::stay);
    // The output may leave the cursor below the window; the new line is made now, before the
    // screen is shown.
    if (screen.cursorRow > screen.windowBottom) newLine(screen);
    present(display);
}

void removeFile(const std::string& name) {
    if (::unlink(name.c_str()) == 0) return;
    // A missing file is an error of its own, not a success.
    fatalError(errno == ENOENT ? fileNotFound : pathFileAccessError);
}

}  // namespace vesk

namespace vesk {

namespace {

// A write may take only part of the text, so the rest is offered again. On an error it gives up
// silently, as the report has no other place to go.
void writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t done = ::write(descriptor, text.data(), text.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(done));
    }
}

// One key press, unechoed, discarding what was typed before the question.
void awaitAnyKey() {
    termios saved{};
    // Without terminal settings to change there is no key to wait for.
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // The read returns as soon as one byte is there and has no time limit.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::usleep(300 * 1000);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    // One byte ends the wait. A key that sends several leaves the others unread, and the flush
    // that comes with restoring the settings discards them before the shell can take them as
    // input.
    char pressed = 0;
    while (::read(STDIN_FILENO, &pressed, 1) < 0 && errno == EINTR) {
    }
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
}

}  // namespace

void finishReport(const std::string& report) {
    if (report.empty()) return;
    writeAll(STDERR_FILENO, report);
    // The question is asked only when input and standard output are both terminals, so a run in a
    // script or a pipe does not hang on it.
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return;
    writeAll(STDERR_FILENO, "\nHit any key to return to system");
    awaitAnyKey();
    writeAll(STDERR_FILENO, "\n");
}

}  // namespace vesk
