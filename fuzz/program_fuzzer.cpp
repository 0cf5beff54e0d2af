// The whole program on the headless console: an arbitrary directory file and an arbitrary key
// script, from start-up through every view. After the script the console answers ESC, which leads
// out of every screen, so every run ends. The directory must come out byte for byte unchanged.
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "directory/message_directory.hpp"
#include "shell/headless_console.hpp"
#include "shell/program.hpp"

namespace {

using namespace vesk;

constexpr std::size_t longestScript = 48;
constexpr std::size_t largestDirectory = 64 * recordLength;

const std::array<std::string, 16> keyAlphabet{
    extendedKey(scanCode::f1),    extendedKey(scanCode::f2),   extendedKey(scanCode::f3),
    escape,                       extendedKey(scanCode::right), extendedKey(scanCode::left),
    extendedKey(scanCode::down),  extendedKey(scanCode::up),   extendedKey(scanCode::home),
    extendedKey(scanCode::end),   extendedKey(scanCode::pageUp), extendedKey(scanCode::f4),
    key('a'),                     key('\r'),                   key('\0'),
    std::string{},
};

std::string fileBytes(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static std::string place = "/tmp/vesk-fuzz-XXXXXX";
    if (::mkdtemp(place.data()) == nullptr || ::chdir(place.c_str()) != 0) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t keys = std::min<std::size_t>(data[0] % (longestScript + 1), size - 1);
    std::vector<std::string> script;
    for (std::size_t i = 1; i <= keys; ++i) script.push_back(keyAlphabet[data[i] % keyAlphabet.size()]);
    const std::string directory(reinterpret_cast<const char*>(data) + 1 + keys,
                                std::min(size - 1 - keys, largestDirectory));
    std::ofstream(directoryFileName, std::ios::binary | std::ios::trunc) << directory;

    HeadlessConsole console(script, HeadlessConsole::AfterScript::escape);
    console.keepFrames(false);
    const ProgramEnd end = runProgram(console);
    if (end.status != 0 && end.report.empty()) abort();
    if (fileBytes(directoryFileName) != directory) abort();
    return 0;
}
