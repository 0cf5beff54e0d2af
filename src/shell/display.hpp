// The screen model together with the console that shows it: what every drawing routine needs.
#pragma once

#include "shell/console.hpp"
#include "shell/text_screen.hpp"

namespace vesk {

struct Display {
    TextScreen screen;
    Console& console;
};

inline void present(Display& display) {
    display.console.present(display.screen);
}

}  // namespace vesk
