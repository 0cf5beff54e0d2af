// A tour of every screen on a real terminal: the keys that lead to each stop from the stop before,
// and a text that shows the stop has been reached.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "main_menu.hpp"

namespace vesk::testing {

inline constexpr std::string_view continuePrompt = "Hit a key to continue";

struct Stop {
    const char* name;
    std::vector<std::string> keys;
    std::string_view shows;
};

inline const std::vector<Stop>& tour() {
    static const std::vector<Stop> stops{
        {"main screen", {}, mainMenu},
        {"F1 panel", {"F1"}, continuePrompt},
        {"main screen after the panel", {"x"}, mainMenu},
        {"first survey page", {"F2"}, continuePrompt},
        {"main screen after the survey", {"Escape"}, mainMenu},
        {"browser", {"F3"}, "Msg+1"},
        {"browser, second message", {"Right"}, "Messaggio      2"},
    };
    return stops;
}

}  // namespace vesk::testing
