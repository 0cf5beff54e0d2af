// The whole program on the headless console: an arbitrary directory file and an arbitrary key
// script, from start-up through every view. After the script the console answers ESC, which leads
// out of every screen, so every run must end within a few more waits. Nothing in this world may
// fail: the directory is a regular file, the sort is the system's, so the run must end normally,
// on a blank screen, with the directory byte for byte as it was written.
//
// Input: one byte giving the script's length (modulo longestScript + 1), that many key bytes, then
// the directory's bytes (at most largestDirectory of them).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/survey_files.hpp"
#include "directory/message_directory.hpp"
#include "headless/headless_console.hpp"
#include "program/program.hpp"
#include "views/to_field_survey.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vesk;

constexpr std::size_t longestScript = 48;
constexpr std::size_t largestDirectory = 64 * recordLength;
// After the script, ESC closes a prompt of the browser or its keys' panel, leaves the browser or a
// survey page for the main screen, and the main screen for the exit.
constexpr long waitsAfterScript = 4;
// Each key leads to at most a few passes over the directory, each showing the screen a few times
// a record; a run that shows it more often than this is going round in circles.
constexpr long presentsPerRecord = 8;
constexpr long presentsPerKey = 200;

// Key bytes below findingFrom pick a named key, those from there to extendedFrom one of the
// browser's keys for finding messages; the others are extended keys of any scan code from F1 on,
// the unused ones included.
constexpr std::uint8_t findingFrom = 160;
constexpr std::uint8_t extendedFrom = 192;
const std::array<std::string, 16> keyAlphabet{
    extendedKey(scanCode::f1),
    extendedKey(scanCode::f2),
    extendedKey(scanCode::f3),
    escape,
    extendedKey(scanCode::right),
    extendedKey(scanCode::left),
    extendedKey(scanCode::down),
    extendedKey(scanCode::up),
    extendedKey(scanCode::home),
    extendedKey(scanCode::end),
    extendedKey(scanCode::pageUp),
    extendedKey(scanCode::f4),
    key('a'),
    key('\r'),
    key('\0'),
    key('\b'),
};

const std::array<std::string, 16> findingKeys{
    key('/'), key('n'), key('N'), key('?'), key('0'),    key('1'),    key('2'),  key('5'),
    key('9'), key('A'), key('x'), key(' '), key('\x82'), key('\x7f'), key('\r'), key('\b'),
};

std::string keyFor(std::uint8_t byte) {
    if (byte < findingFrom) return keyAlphabet[byte % keyAlphabet.size()];
    if (byte < extendedFrom) return findingKeys[byte % findingKeys.size()];
    return extendedKey(scanCode::f1 + byte - extendedFrom);
}

std::string fileBytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "program fuzzer: %s\n", what);
    abort();
}

// The model stays inside its limits on every screen the console is shown, and the program waits
// and draws no more often than the script allows.
class BoundedConsole : public HeadlessConsole {
  public:
    BoundedConsole(std::vector<std::string> keys, long waits, long presents)
        : HeadlessConsole(std::move(keys), AfterScript::escape),
          waitsLeft_(waits),
          presentsLeft_(presents) {
        keepFrames(false);
    }
    void present(const TextScreen& screen) override {
        HeadlessConsole::present(screen);
        check(--presentsLeft_ >= 0, "the program keeps drawing without end");
        checkLimits(screen);
    }
    std::string waitKey() override {
        check(--waitsLeft_ >= 0, "the program still waits for keys after the script and ESC");
        return HeadlessConsole::waitKey();
    }

  private:
    static void checkLimits(const TextScreen& s) {
        check(s.cursorRow >= 1 && s.cursorRow <= screenRows, "cursor row outside the screen");
        check(s.cursorColumn >= 1 && s.cursorColumn <= screenColumns + 1,
              "cursor column outside the screen");
        check(s.windowTop >= 1 && s.windowTop <= s.windowBottom && s.windowBottom <= screenRows,
              "text window outside the screen");
        check(s.foreground >= black && s.foreground <= brightWhite && s.background >= black &&
                  s.background <= lightGrey,
              "current colours outside the palette");
    }
    long waitsLeft_;
    long presentsLeft_;
};

bool blankScreen(const TextScreen& screen) {
    for (const ScreenRow& row : screen.cells) {
        for (const Cell& cell : row) {
            if (cell.character != ' ') return false;
        }
    }
    return true;
}

// The program works on "dirmes.sys" in the current directory; each run goes into the scratch
// directory and comes back out, so that libFuzzer's own paths (corpus, artifacts) keep their
// meaning.
struct InScratch {
    static inline std::string path;
    static inline int home = -1;
    InScratch() {
        if (::chdir(path.c_str()) != 0) abort();
    }
    ~InScratch() {
        if (::fchdir(home) != 0) abort();
    }
};

std::vector<char*>& arguments() {
    static std::vector<char*> list;
    return list;
}

// A crash found mid-run is written where the fuzzer was started, not into the scratch directory.
void defaultArtifactPrefix(int* argc, char*** argv) {
    const std::string_view option = "-artifact_prefix=";
    for (int i = 1; i < *argc; ++i) {
        if (std::string_view{(*argv)[i]}.starts_with(option)) return;
    }
    static std::string prefix = std::string{option} + fs::current_path().string() + "/";
    std::vector<char*>& list = arguments();
    list.assign(*argv, *argv + *argc);
    list.insert(list.begin() + 1, prefix.data());
    list.push_back(nullptr);
    *argc += 1;
    *argv = list.data();
}

void removeScratch() {
    fs::remove_all(InScratch::path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    defaultArtifactPrefix(argc, argv);
    std::string place = (fs::temp_directory_path() / "vesk-fuzz-XXXXXX").string();
    if (::mkdtemp(place.data()) == nullptr) abort();
    InScratch::path = place;
    InScratch::home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (InScratch::home < 0) abort();
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t keys = std::min<std::size_t>(data[0] % (longestScript + 1), size - 1);
    std::vector<std::string> script;
    for (std::size_t i = 1; i <= keys; ++i) script.push_back(keyFor(data[i]));
    const std::string directory(reinterpret_cast<const char*>(data) + 1 + keys,
                                std::min(size - 1 - keys, largestDirectory));

    const InScratch scratch;
    // A survey left at a page prompt leaves its scratch files; each run starts without them.
    fs::remove(surveyFileName);
    fs::remove(sortedFileName);
    std::ofstream(directoryFileName, std::ios::binary | std::ios::trunc) << directory;

    const long waits = static_cast<long>(keys) + waitsAfterScript;
    const long records = static_cast<long>(directory.size()) / recordLength + 2;
    BoundedConsole console(script, waits, waits * (presentsPerKey + presentsPerRecord * records));
    const ProgramEnd end = runProgram(console);
    if (end.status != 0) std::fputs(end.report.c_str(), stderr);
    check(end.status == 0 && end.report.empty(), "the run ended with a run-time error");
    check(blankScreen(console.lastScreen()), "the exit screen was not left blank");
    check(fileBytes(directoryFileName) == directory, "the run changed dirmes.sys");
    return 0;
}
