// The one way the program ends. exitScreen and fatalError throw a ProgramEnd; runProgram catches
// it and hands it to main, which restores the terminal, prints the report and exits with status.
#pragma once

#include <string>

namespace vesk {

struct ProgramEnd {
    int status = 0;
    std::string report;  // the run-time error report, empty for a normal end
};

}  // namespace vesk
