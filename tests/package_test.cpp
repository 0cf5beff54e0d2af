// The Debian package as an operator gets it: a Release build of the source tree packed by CPack,
// then looked into with dpkg-deb. One build, so this test takes a while.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "processes.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::exitStatus;

struct Outcome {
    int status = -1;
    std::string output;  // standard output and error together
};

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

Outcome shell(const std::string& command) {
    Outcome outcome;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        outcome.output.append(buffer, got);
    outcome.status = exitStatus(::pclose(pipe));
    return outcome;
}

// Runs a step of the build; on failure the step's output explains why.
void mustSucceed(const std::string& command) {
    const Outcome outcome = shell(command);
    ASSERT_EQ(outcome.status, 0) << command << "\n" << outcome.output;
}

std::vector<fs::path> packagesIn(const fs::path& directory) {
    std::vector<fs::path> packages;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().extension() == ".deb") packages.push_back(entry.path());
    }
    return packages;
}

bool anyLineMatches(const std::string& text, const std::regex& pattern) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, pattern)) return true;
    }
    return false;
}

std::string field(const fs::path& package, const std::string& name) {
    std::string value = shell("dpkg-deb -f " + quoted(package) + " " + name).output;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

TEST(DebianPackage, InstallsTheProgramItsManualPageAndCompletionAndNeedsNcurses) {
    testing::ScratchDirectory scratch;
    const fs::path build = scratch.path() / "build";
    const fs::path packages = scratch.path() / "packages";
    ASSERT_NO_FATAL_FAILURE(mustSucceed("cmake -S " + quoted(VESK_SOURCE_DIR) + " -B " +
                                        quoted(build) +
                                        " -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF"));
    ASSERT_NO_FATAL_FAILURE(mustSucceed("cmake --build " + quoted(build)));
    ASSERT_NO_FATAL_FAILURE(mustSucceed("cpack -G DEB --config " +
                                        quoted(build / "CPackConfig.cmake") + " -B " +
                                        quoted(packages)));
    const std::vector<fs::path> found = packagesIn(packages);
    ASSERT_EQ(found.size(), 1u);
    const fs::path& package = found[0];

    const Outcome contents = shell("dpkg-deb -c " + quoted(package));
    ASSERT_EQ(contents.status, 0) << contents.output;
    EXPECT_TRUE(
        anyLineMatches(contents.output, std::regex{R"(^-rwxr-xr-x root/root .* \./usr/bin/vesk$)"}))
        << contents.output;
    EXPECT_TRUE(anyLineMatches(
        contents.output,
        std::regex{R"(^-rw-r--r-- root/root .* \./usr/share/man/man1/vesk\.1(\.gz)?$)"}))
        << contents.output;

    EXPECT_TRUE(anyLineMatches(
        contents.output,
        std::regex{R"(^-rw-r--r-- root/root .* \./usr/share/bash-completion/completions/vesk$)"}))
        << contents.output;

    EXPECT_EQ(field(package, "Package"), "vesk");
    const std::string depends = field(package, "Depends");
    EXPECT_TRUE(std::regex_search(depends, std::regex{R"(\b(libncursesw6|libtinfo6)\b)"}))
        << depends;

    // The packaged program itself runs and is the version the package says.
    const fs::path root = scratch.path() / "root";
    ASSERT_NO_FATAL_FAILURE(mustSucceed("dpkg-deb -x " + quoted(package) + " " + quoted(root)));
    const Outcome version = shell(quoted(root / "usr/bin/vesk") + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "vesk " + field(package, "Version") + "\n");
}

}  // namespace
}  // namespace vesk
