// What tests of every layer share: a scratch directory to work in, the bytes of a file, and what
// a run-time report that ended an action says.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "system/program_end.hpp"

namespace vesk::testing {

// A fresh directory under the system's temporary directory that becomes the current directory for
// the life of the object, and is removed afterwards.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// What an action ended the program with: the ProgramEnd it threw, or status -1 and "no end" when
// it came back.
template <class Action>
ProgramEnd endOf(Action&& action) {
    try {
        action();
    } catch (const ProgramEnd& end) {
        return end;
    }
    return ProgramEnd{-1, "no end"};
}

// The run ended with a run-time report: `code` as its status and the report's fixed form with
// `message`, as in "Path/File access error in module VESK     at address 1A2B:0C3D", then the
// cause on a line of its own ("vesk: " and `cause`), or no second line when `cause` is empty.
void expectReport(const ProgramEnd& end, int code, std::string_view message,
                  std::string_view cause = {});

// The bytes of a file, to check that nothing was written to it.
std::string fileBytes(const std::filesystem::path& path);

}  // namespace vesk::testing
