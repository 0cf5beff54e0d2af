#include "program/version_text.hpp"

#include <nlohmann/json.hpp>

#include "terminal/open_terminal.hpp"

namespace vesk {

namespace {

#if defined(__clang__)
constexpr const char* compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
constexpr const char* compiler = "g++ " __VERSION__;
#else
constexpr const char* compiler = "an unknown compiler";
#endif

std::string jsonLibraryVersion() {
    return "nlohmann-json " + std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
           std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
           std::to_string(NLOHMANN_JSON_VERSION_PATCH);
}

}  // namespace

std::string versionText() {
    std::string text = std::string{"vesk "} + VESK_VERSION + "\n";
    text += std::string{"Licence: "} + VESK_LICENCE +
            " (free to use, change and hand on; no warranty)\n";
    text += "Libraries: " + terminalLibraryVersion() + ", " + jsonLibraryVersion() +
            "; compiled by " + compiler + "\n";
    return text;
}

}  // namespace vesk
