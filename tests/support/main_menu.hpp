// The main screen's menu on the status bar, from its first character, as the in-process and the
// real-terminal tests look for it.
#pragma once

#include <string_view>

namespace vesk::testing {

inline constexpr std::string_view mainMenu =
    "[F1] Analyse      [F2] TO Field     [F3] Scanning    [ESC] End";

}  // namespace vesk::testing
