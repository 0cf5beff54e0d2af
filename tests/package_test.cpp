// The Debian package as an operator gets it: a Release build of the source tree packed by CPack,
// then looked into with dpkg-deb and checked with lintian. One build, so these tests take a while.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "processes.hpp"
#include "sample_records.hpp"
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

struct BuiltPackage {
    std::unique_ptr<testing::ScratchDirectory> scratch;
    fs::path package;
    fs::path root;  // the package's files, unpacked
    std::string problem;
};

// The maintainer that the build is given, as a packager who hands the package on gives one.
constexpr const char* maintainer = "Test Packager <packager@example.net>";

BuiltPackage buildPackage() {
    BuiltPackage built;
    built.scratch = std::make_unique<testing::ScratchDirectory>();
    const fs::path build = built.scratch->path() / "build";
    const fs::path packages = built.scratch->path() / "packages";
    built.root = built.scratch->path() / "root";
    const std::vector<std::string> steps{
        "cmake -S " + quoted(VESK_SOURCE_DIR) + " -B " + quoted(build) +
            " -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF" +
            " '-DVESK_PACKAGE_MAINTAINER=" + maintainer + "'",
        "cmake --build " + quoted(build),
        "cpack -G DEB --config " + quoted(build / "CPackConfig.cmake") + " -B " + quoted(packages),
    };
    for (const std::string& step : steps) {
        const Outcome outcome = shell(step);
        if (outcome.status != 0) {
            built.problem = step + "\n" + outcome.output;
            return built;
        }
    }
    const std::vector<fs::path> found = packagesIn(packages);
    if (found.size() != 1) {
        built.problem = std::to_string(found.size()) + " packages made, not one";
        return built;
    }
    built.package = found[0];
    const Outcome unpacked =
        shell("dpkg-deb -x " + quoted(built.package) + " " + quoted(built.root));
    if (unpacked.status != 0) built.problem = unpacked.output;
    return built;
}

void expectProgramManualPageCompletionAndNcurses(const BuiltPackage& built) {
    const fs::path& package = built.package;

    const Outcome contents = shell("dpkg-deb -c " + quoted(package));
    ASSERT_EQ(contents.status, 0) << contents.output;
    for (const char* file :
         {R"(^-rwxr-xr-x root/root .* \./usr/bin/vesk$)",
          R"(^-rw-r--r-- root/root .* \./usr/share/man/man1/vesk\.1\.gz$)",
          R"(^-rw-r--r-- root/root .* \./usr/share/bash-completion/completions/vesk$)",
          R"(^-rw-r--r-- root/root .* \./usr/share/zsh/vendor-completions/_vesk$)",
          R"(^-rw-r--r-- root/root .* \./usr/share/fish/vendor_completions\.d/vesk\.fish$)",
          R"(^-rw-r--r-- root/root .* \./usr/share/doc/vesk/copyright$)",
          R"(^-rw-r--r-- root/root .* \./usr/share/doc/vesk/changelog\.gz$)",
          R"(^-rw-r--r-- root/root .* \./usr/share/doc/vesk/README\.md\.gz$)",
          R"(^-rw-r--r-- root/root .* \./usr/share/doc/vesk/OPERATING\.md\.gz$)",
          R"(^-rw-r--r-- root/root .* \./usr/share/doc/vesk/DESIGN\.md\.gz$)",
          R"(^-rw-r--r-- root/root .* \./usr/share/doc/vesk/PERFORMANCE\.md\.gz$)",
          R"(^-rw-r--r-- root/root .* \./usr/share/doc/vesk/RELIABILITY\.md\.gz$)",
          R"(^-rwxr-xr-x root/root .* \./usr/libexec/vesk/vesk-metrics$)",
          R"(^-rw-r--r-- root/root .* \./usr/lib/systemd/system/vesk-metrics\.service$)",
          R"(^-rw-r--r-- root/root .* \./usr/lib/systemd/system/vesk-metrics\.timer$)",
          R"(^-rw-r--r-- root/root .* \./usr/lib/systemd/system/vesk-metrics@\.service$)",
          R"(^-rw-r--r-- root/root .* \./usr/lib/systemd/system/vesk-metrics@\.timer$)",
          R"(^-rw-r--r-- root/root .* \./etc/default/vesk$)"}) {
        EXPECT_TRUE(anyLineMatches(contents.output, std::regex{file})) << file << "\n"
                                                                       << contents.output;
    }

    EXPECT_EQ(field(package, "Package"), "vesk");
    EXPECT_EQ(field(package, "Maintainer"), maintainer);
    const std::string depends = field(package, "Depends");
    EXPECT_TRUE(std::regex_search(depends, std::regex{R"(\b(libncursesw6|libtinfo6)\b)"}))
        << depends;
    // Essential packages are on every system; naming one without a version is an error.
    EXPECT_FALSE(std::regex_search(depends, std::regex{R"(\bcoreutils\b)"})) << depends;
    const std::string description = field(package, "Description");
    EXPECT_GT(std::count(description.begin(), description.end(), '\n'), 3) << description;

    // The packaged program itself runs and is the version the package says.
    const Outcome version = shell(quoted(built.root / "usr/bin/vesk") + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.output.starts_with("vesk " + field(package, "Version") + "\n"))
        << version.output;
}

// The words of a licence text, whatever its indentation and Debian's " ." for empty lines.
std::vector<std::string> licenceWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word != ".") words.push_back(word);
    }
    return words;
}

void expectLicenceAndChangelog(const BuiltPackage& built) {
    const std::string licence = testing::fileBytes(fs::path{VESK_SOURCE_DIR} / "LICENSE");
    ASSERT_TRUE(licence.starts_with("MIT License\n\nCopyright (c) 2026 The VESK developers\n"));
    const std::string copyright = testing::fileBytes(built.root / "usr/share/doc/vesk/copyright");
    EXPECT_TRUE(copyright.starts_with(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_NE(copyright.find("\nCopyright: 2026 The VESK developers\n"), std::string::npos);
    // The licence's grant and disclaimer, word for word as in LICENSE.
    const std::size_t grant = licence.find("Permission is hereby granted");
    const std::size_t grantInPackage = copyright.find("Permission is hereby granted");
    ASSERT_NE(grantInPackage, std::string::npos) << copyright;
    EXPECT_EQ(licenceWords(copyright.substr(grantInPackage)), licenceWords(licence.substr(grant)));

    const fs::path changelog = built.root / "usr/share/doc/vesk/changelog.gz";
    const Outcome unpacked = shell("gzip -dc " + quoted(changelog));
    EXPECT_EQ(unpacked.status, 0);
    EXPECT_TRUE(unpacked.output.starts_with("vesk (" + field(built.package, "Version") + ") "))
        << unpacked.output;
    EXPECT_NE(unpacked.output.find("\n -- " + std::string{maintainer} + "  "), std::string::npos)
        << unpacked.output;
    // Compressed without a time stamp (gzip -n), so the same sources give the same package.
    const std::string compressed = testing::fileBytes(changelog);
    ASSERT_GT(compressed.size(), 8u);
    EXPECT_EQ(compressed.substr(4, 4), std::string(4, '\0'));
}

// lintian, the checker that a distribution runs on every package it takes: no error and no
// warning, and none of the notes that say the program is built without Debian's hardening.
void expectLintianClean(const BuiltPackage& built) {
    const Outcome lintian = shell(
        "lintian --display-level '>=pedantic' -E --no-tag-display-limit " + quoted(built.package));
    const std::regex refused{R"(^[EW]: |^I: \S+: (hardening-\S+|binary-has-unneeded-section) )"};
    EXPECT_FALSE(anyLineMatches(lintian.output, refused)) << lintian.output;
    EXPECT_LT(lintian.status, 2) << "lintian did not run: " << lintian.output;
}

// The settings file is a conffile, so that an upgrade keeps the operator's directory; the package
// runs nothing as it is installed, so the timers stay off until the operator enables them.
void expectSettingsKeptAndNothingEnabled(const BuiltPackage& built) {
    const Outcome conffiles = shell("dpkg-deb -I " + quoted(built.package) + " conffiles");
    EXPECT_EQ(conffiles.status, 0) << conffiles.output;
    EXPECT_EQ(conffiles.output, "/etc/default/vesk\n");
    const Outcome control = shell("dpkg-deb -I " + quoted(built.package));
    for (const char* script : {"preinst", "postinst", "prerm", "postrm"}) {
        EXPECT_FALSE(std::regex_search(control.output, std::regex{std::string{" "} + script + " "}))
            << control.output;
    }
    EXPECT_FALSE(fs::exists(built.root / "etc/systemd")) << "a unit enabled by the package";
}

// systemd-analyze checks the units as systemd would load them: every key known and well formed,
// the timers' calendars, the script that ExecStart names there to run. The units name the paths
// they are installed at, which the machine running the tests does not have, so they are checked in
// a copy of the unpacked package with the machine's own systemd units beside them (the targets
// that every unit comes after); and without asking man for the manual page of Documentation=,
// which is not installed here either, and whose place in the package is checked above.
void expectUnitsThatSystemdTakes(const BuiltPackage& built) {
    if (shell("systemd-analyze --version").status != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";
    }
    const fs::path root = built.scratch->path() / "verify";
    fs::copy(built.root, root, fs::copy_options::recursive);
    fs::copy("/usr/lib/systemd/system", root / "usr/lib/systemd/system",
             fs::copy_options::recursive | fs::copy_options::skip_existing |
                 fs::copy_options::copy_symlinks);
    const Outcome verified =
        shell("systemd-analyze verify --man=no --root=" + quoted(root) +
              " vesk-metrics.service vesk-metrics.timer vesk-metrics@var-spool-bbs.service"
              " vesk-metrics@var-spool-bbs.timer");
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_EQ(verified.output, "");
    const std::string service =
        testing::fileBytes(built.root / "usr/lib/systemd/system/vesk-metrics.service");
    EXPECT_NE(service.find("\nExecStart=/usr/libexec/vesk/vesk-metrics\n"), std::string::npos);
    EXPECT_NE(service.find("\nEnvironmentFile=/etc/default/vesk\n"), std::string::npos);
}

// The script writes the figures of vesk --stats --openmetrics into the textfile directory under
// its final name only once they are whole; a failure leaves the last figures and nothing else.
void expectMetricsWrittenWholeOrNotAtAll(const BuiltPackage& built) {
    const fs::path place = built.scratch->path() / "metrics";
    fs::create_directories(place / "spool");
    fs::create_directories(place / "textfiles");
    samples::writeDirectory(place / "spool" / "dirmes.sys", samples::realisticMessages(30));
    const std::string environment =
        "PATH=" + quoted(built.root / "usr/bin") +
        ":/usr/bin:/bin VESK_TEXTFILE_DIRECTORY=" + quoted(place / "textfiles") + " ";
    const std::string script = quoted(built.root / "usr/libexec/vesk/vesk-metrics");
    const Outcome expected = shell(quoted(built.root / "usr/bin/vesk") + " -C " +
                                   quoted(place / "spool") + " --stats --openmetrics");
    ASSERT_EQ(expected.status, 0) << expected.output;
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(place / "textfiles")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    };
    const fs::path written = place / "textfiles" / "vesk.prom";
    for (const std::string& run :
         {environment + script + " " + quoted(place / "spool"),
          environment + "VESK_DIRECTORY=" + quoted(place / "spool") + " " + script}) {
        SCOPED_TRACE(run);
        fs::remove(written);
        const Outcome outcome = shell(run);
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_EQ(testing::fileBytes(written), expected.output);
        EXPECT_EQ(fs::status(written).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
        EXPECT_EQ(files(), std::vector<std::string>{"vesk.prom"});
    }
    const Outcome failed = shell(environment + script + " " + quoted(place / "missing"));
    EXPECT_NE(failed.status, 0);
    EXPECT_NE(failed.output.find("cannot enter"), std::string::npos) << failed.output;
    EXPECT_EQ(testing::fileBytes(written), expected.output) << "the last figures stay";
    EXPECT_EQ(files(), std::vector<std::string>{"vesk.prom"});
}

// One build for all the checks: configuring, building and packing the tree takes most of a minute.
TEST(DebianPackage, FilesLicenceChangelogAndLintian) {
    ASSERT_EQ(shell("lintian --version").status, 0)
        << "lintian is needed (scripts/test installs it)";
    const BuiltPackage built = buildPackage();
    ASSERT_EQ(built.problem, "");
    {
        SCOPED_TRACE("the program, its manual page and completion, its dependencies");
        expectProgramManualPageCompletionAndNcurses(built);
    }
    {
        SCOPED_TRACE("the licence and the changelog");
        expectLicenceAndChangelog(built);
    }
    {
        SCOPED_TRACE("lintian");
        expectLintianClean(built);
    }
    {
        SCOPED_TRACE("the metrics' settings, service, timer and script");
        expectSettingsKeptAndNothingEnabled(built);
        expectMetricsWrittenWholeOrNotAtAll(built);
        expectUnitsThatSystemdTakes(built);
    }
}

}  // namespace
}  // namespace vesk
