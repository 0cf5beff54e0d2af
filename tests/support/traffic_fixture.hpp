// A directory whose traffic is known, and the chart the traffic screen must draw of it: the
// in-process and the real-terminal tests share them.
#pragma once

#include <string>
#include <vector>

namespace vesk::testing {

// Writes "dirmes.sys": 28 messages on 2026-12-03, 14 the day before, 1 on 2026-12-01, none on
// 2026-11-30, 3 on 2026-11-29, all from N0ABC; and 50 from W1AW on 2026-10-01, long before the 30
// days, so that busier as that day is, it scales nothing. Every message 100 bytes.
void writeTrafficFixture();

// Rows 5 to 23 of the chart of days, in code page 437, each its 80 cells.
std::vector<std::string> expectedDayChart();

}  // namespace vesk::testing
