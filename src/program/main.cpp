// vesk: the message directory viewer. Without arguments it takes over the terminal and works on
// "dirmes.sys" in the current directory.
#include <cstdio>
#include <cstring>
#include <exception>

#include "program/program.hpp"
#include "system/run_time_report.hpp"
#include "terminal/open_terminal.hpp"

namespace {

constexpr const char* usageText =
    "Usage: vesk [--help | --version]\n"
    "\n"
    "Shows the message directory of a packet-radio BBS server, the file dirmes.sys\n"
    "in the current directory, on an 80x25 colour terminal. The file is only read.\n"
    "\n"
    "Main screen:  F1 statistics   F2 \"To\" field survey   F3 browse messages   ESC end\n"
    "Browser:      Right/Left one message, Down/Up ten, Home first, End last, ESC back\n"
    "Prompts:      any key goes on; ESC ends (statistics) or goes back (survey pages)\n"
    "\n"
    "The survey writes the scratch files tofields and tofields.srt in the current\n"
    "directory and runs the system's sort command on them.\n"
    "\n"
    "Exit status: 0 at a normal end; on a run-time error the error's code:\n"
    "  5 Illegal function call   7 Out of memory        9 Subscript out of range\n"
    "  53 File not found         61 Disk full           62 Input past end of file\n"
    "  67 Too many files         70 Permission denied   75 Path/File access error\n"
    "  1 no usable terminal      2 bad arguments\n";

bool isOption(const char* argument, const char* option) {
    return std::strcmp(argument, option) == 0;
}

int answerArguments(int argc, char** argv) {
    const bool alone = argc == 2;
    if (alone && isOption(argv[1], "--help")) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (alone && isOption(argv[1], "--version")) {
        std::printf("vesk %s\n", VESK_VERSION);
        return 0;
    }
    const bool firstIsOption = isOption(argv[1], "--help") || isOption(argv[1], "--version");
    const char* unexpected = firstIsOption ? argv[2] : argv[1];
    std::fprintf(stderr, "vesk: unexpected argument '%s'; see 'vesk --help'\n", unexpected);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return answerArguments(argc, argv);
    auto console = vesk::openTerminal();
    if (!console) return 1;
    vesk::ProgramEnd end;
    try {
        end = vesk::runProgram(*console);
    } catch (const std::exception& failure) {
        console->release();
        std::fprintf(stderr, "vesk: unexpected failure: %s\n", failure.what());
        return 1;
    }
    console->release();
    vesk::finishReport(end.report);
    return end.status;
}
