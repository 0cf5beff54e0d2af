// The screen model together with the console that shows it: what every drawing routine needs.
#pragma once

#include "model/text_screen.hpp"
#include "terminal/console.hpp"

namespace vesk {

struct Display {
    TextScreen screen;
    Console& console;
};

inline void present(Display& display) {
    display.console.present(display.screen);
}

}  // namespace vesk
