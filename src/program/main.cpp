// vesk: the message directory viewer. Without arguments it takes over the terminal and works on
// "dirmes.sys" in the current directory; its options answer scripts instead (program/command_line).
#include "program/command_line.hpp"

int main(int argc, char** argv) {
    return vesk::runCommandLine(argc, argv);
}
