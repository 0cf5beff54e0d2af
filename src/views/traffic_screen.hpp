// F5: the traffic of the directory at a glance. One pass with the progress mark, which ESC
// leaves; then pages in the working area: the messages of the last 30 days (or months) as a bar
// chart, and the ten busiest senders, distributions and recipients as horizontal bars.
#pragma once

#include "analysis/traffic.hpp"
#include "terminal/display.hpp"

namespace vesk {

// The pages, in the order PgDn goes through them.
enum class TrafficPage { chart, senders, distributions, recipients };

// Draws one page of what was counted into the working area, with its help on the status bar.
void drawTrafficPage(Display& display, const Traffic& traffic, TrafficPage page, bool months);

// F5: the pass, then the pages until ESC. Always hands back to the main screen. With `workers`,
// the pass is counted in shares while this thread keeps the progress mark moving and reads ESC.
void runTraffic(Display& display, int workers);

}  // namespace vesk
