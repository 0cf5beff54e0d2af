// Asking the terminal which colour its default background is (the "OSC 11" query that xterm, tmux
// and others answer), without a terminal that stays silent costing a visible wait, and without the
// answer ever being read as keys.
//
// The query is followed by a request for the device attributes, which every terminal answers, and
// answers in order: once that answer is in, the background's answer has come or never will. A
// terminal that answers neither is given a short while; an answer later than that (a slow link)
// reaches the key decoder, which drops both forms whole.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vesk {

inline constexpr std::string_view backgroundQuery{"\x1b]11;?\x1b\\\x1b[c"};

// Long enough for a round trip to a terminal over a network, short enough not to be seen at
// start-up when nothing answers.
inline constexpr std::chrono::milliseconds backgroundPatience{100};

enum class DefaultBackground { unknown, black, other };

struct BackgroundAnswer {
    bool complete = false;  // the device attributes have come: nothing more is on its way
    DefaultBackground background = DefaultBackground::unknown;
    std::string rest;  // the bytes that belong to neither answer: keys typed meanwhile
};

// A colour as the answer gives it: "rgb:" and three components of one to four hex digits.
DefaultBackground backgroundOf(std::string_view colourSpecification);

// The answers among the bytes read so far.
BackgroundAnswer readBackgroundAnswer(std::string_view bytes);

// Sends the query to `output` and reads `input` until the answer is complete or `patience` has
// run out. Unknown when the query cannot be sent.
BackgroundAnswer askDefaultBackground(int input, int output, std::chrono::milliseconds patience);

}  // namespace vesk
