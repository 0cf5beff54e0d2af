// How the 80 x 25 screen model fits the terminal that shows it.
//
// A terminal of 25 rows or more shows the model in its top-left corner. One of 24 rows, the
// VT100's size and most emulators' default, shows it with one row left out: row 24 when it is
// blank (it is on every screen in normal use), else row 3 when that is blank, else row 1. The
// status bar is then always on the terminal's last row. The choice is made afresh for every frame,
// so a row that holds something is never hidden while a blank one could be. A smaller terminal
// shows a notice of the size needed instead.
#pragma once

#include <string>
#include <vector>

#include "model/text_screen.hpp"

namespace vesk {

inline constexpr int fewestRows = screenRows - 1;

// Whether a terminal of this size can show the model.
bool modelFits(int columns, int rows);

// The model row left out on a terminal of `rows` rows, or 0 when none is.
int hiddenRow(const TextScreen& screen, int rows);

// The terminal row (from 1) that shows a model row, or 0 for the hidden row.
int terminalRow(int modelRow, int hidden);

// The lines of the notice shown on a terminal too small for the model, each at most `columns`
// wide: broken between words, never inside a size such as "80 x 24".
std::vector<std::string> sizeNoticeLines(int columns, int rows);

}  // namespace vesk
