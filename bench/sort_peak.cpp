// The system's sort under the benchmark's eye. It stands first on PATH under the name "sort", runs
// the next sort on PATH with the same arguments and streams, and appends the peak resident set of
// that sort in kilobytes, as wait4 reports it, to the file that VESK_BENCH_SORT_PEAKS names.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The first absolute PATH entry other than this program's own folder that holds a sort.
std::string realSort() {
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    const char* path = std::getenv("PATH");
    std::string_view entries = path != nullptr ? path : "";
    while (!entries.empty()) {
        const std::size_t colon = std::min(entries.find(':'), entries.size());
        const fs::path entry{std::string{entries.substr(0, colon)}};
        entries.remove_prefix(std::min(colon + 1, entries.size()));
        if (!entry.is_absolute()) continue;
        std::error_code ignored;
        if (fs::equivalent(entry, self, ignored)) continue;
        const fs::path candidate = entry / "sort";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

void notePeak(long kilobytes) {
    const char* file = std::getenv("VESK_BENCH_SORT_PEAKS");
    if (file == nullptr) return;
    if (std::FILE* out = std::fopen(file, "a")) {
        std::fprintf(out, "%ld\n", kilobytes);
        std::fclose(out);
    }
}

}  // namespace

int main(int, char** argv) {
    const std::string sort = realSort();
    if (sort.empty()) {
        std::fputs("sort: no sort on PATH\n", stderr);
        return 127;
    }
    pid_t child = 0;
    if (posix_spawn(&child, sort.c_str(), nullptr, nullptr, argv, environ) != 0) return 126;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) < 0) return 126;
    notePeak(usage.ru_maxrss);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
