#include "system/run_time_report.hpp"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>

#include "system/error_codes.hpp"
#include "system/file_handle.hpp"
#include "system/program_end.hpp"

namespace vesk {

namespace {

// The segment names the source file and the offset its line, so a report tells where it came from.
std::string failureAddress(FailurePlace where) {
    const auto file = std::hash<std::string_view>{}(where.file);
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%04X:%04X", static_cast<unsigned>(file & 0xFFFFu),
                  static_cast<unsigned>(where.line) & 0xFFFFu);
    return text.data();
}

// One key press, unechoed. What was typed before the question is thrown away before it is asked,
// so the key that answers it is one pressed after it appeared.
void askForKey(std::string_view question) {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    writeAll(STDERR_FILENO, question);
    char pressed = 0;
    while (::read(STDIN_FILENO, &pressed, 1) < 0 && errno == EINTR) {
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

std::string errorReport(int code, FailurePlace where, std::string_view cause) {
    std::string report = "\n";
    report += errorMessage(code);
    report += " in module VESK     at address " + failureAddress(where) + "\n";
    if (!cause.empty()) {
        report += "vesk: ";
        report += cause;
        report += "\n";
    }
    return report;
}

void fatalError(int code, FailurePlace where) {
    throw ProgramEnd{code, errorReport(code, where)};
}

void fatalError(int code, std::string_view cause, FailurePlace where) {
    throw ProgramEnd{code, errorReport(code, where, cause)};
}

void fileError(std::string_view file, int error, FailurePlace where) {
    std::string cause{file};
    cause += ": ";
    cause += std::strerror(error);
    fatalError(errorCodeFor(error), cause, where);
}

void finishReport(const std::string& report) {
    if (report.empty()) return;
    writeAll(STDERR_FILENO, report);
    // A report written to a file or a pipe is read there; nobody watches the terminal for it.
    if (!::isatty(STDERR_FILENO) || !::isatty(STDIN_FILENO)) return;
    askForKey("\nHit any key to return to system");
    writeAll(STDERR_FILENO, "\n");
}

}  // namespace vesk
