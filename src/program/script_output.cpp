#include "program/script_output.hpp"

#include <cerrno>
#include <cstring>

#include "directory/message_directory.hpp"
#include "system/file_handle.hpp"
#include "system/file_removal.hpp"

namespace vesk {

void emit(ScriptOutput& output, std::string_view text) {
    if (output.error != 0) return;
    if (!writeAll(output.descriptor, text)) output.error = errno;
}

bool outputIsTheInput(const ScriptOutput& output) {
    if (!leadsTo(directoryFileName, output.descriptor)) return false;
    std::fprintf(stderr, "vesk: %s: the output is the input file\n", directoryFileName);
    return true;
}

int finishOutput(ScriptOutput& output) {
    if (output.error == 0) return 0;
    std::fprintf(stderr, "vesk: standard output: %s\n", std::strerror(output.error));
    return errorCodeFor(output.error);
}

void reportFailure(const ProgramEnd& end) {
    // Line feeds at the start are skipped, then the first line. For "\nAB\ncd\n" firstLine is 1
    // and cause 3, so "cd\n" is printed from index 4.
    const std::string_view report = end.report;
    const std::size_t firstLine = report.find_first_not_of('\n');
    const std::size_t cause =
        firstLine == std::string_view::npos ? firstLine : report.find('\n', firstLine);
    if (cause != std::string_view::npos && cause + 1 < report.size()) {
        std::fputs(std::string{report.substr(cause + 1)}.c_str(), stderr);
    } else {
        std::fprintf(stderr, "vesk: %s\n", std::string{errorMessage(end.status)}.c_str());
    }
}

}  // namespace vesk
