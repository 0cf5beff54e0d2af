// Turns the bytes a terminal sends for key presses into key texts (see console.hpp): ordinary keys
// are one character, function and cursor keys NUL and their PC scan code.
//
// Terminals send those keys as escape sequences (CSI "ESC [", SS3 "ESC O" and the Linux console's
// "ESC [ ["), and a sequence may arrive split over several reads. The decoder keeps an incomplete
// sequence until more bytes come or the caller says that nothing more came in time: only then is a
// lone ESC the ESC key. A complete sequence that names no key (a mouse or focus report, a
// terminal's answer to a query, its colours in an "ESC ]" string included) is dropped whole, never
// read as ESC followed by letters.
//
// A key held with Ctrl, Shift or Alt is dropped, never read as the plain key: xterm's modifier
// parameter (ESC [ 1 ; 5 C), rxvt's own finals (ESC [ a, ESC [ 7 $, ESC [ 11 ^) and its Alt prefix
// (ESC ESC [ C). Alt with an ordinary key is ESC and that key's byte, and is dropped too: the ESC
// key alone is an ESC that nothing followed in time.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace vesk {

// How long the rest of a sequence may take to follow its ESC. A person cannot type a second key
// this fast; a terminal, even over ssh, sends a sequence in one go.
inline constexpr std::chrono::milliseconds escapeDelay{25};

// The delay set by the ESCDELAY environment variable, read as curses reads it: a whole number of
// milliseconds, not negative, in C's notation (decimal, 0 for octal, 0x for hexadecimal).
// escapeDelay when the variable is unset or not such a number.
std::chrono::milliseconds escapeDelayFrom(const char* setting);

// A terminal in a UTF-8 locale sends a typed character of the upper half as its UTF-8 sequence;
// the decoder then makes it the one key of its code page 437 code, and drops a character that has
// no code. Otherwise each byte is a key of its own.
struct KeyDecoder {
    bool utf8 = false;
    std::string pending;           // the start of a sequence, waiting for its end
    std::deque<std::string> keys;  // decoded key texts, oldest first
};

// Decodes the bytes of one read, after whatever was pending.
void feedBytes(KeyDecoder& decoder, std::string_view bytes);

// An incomplete sequence waits for more bytes.
bool awaitingMore(const KeyDecoder& decoder);

// Nothing more came within escapeDelay: a lone ESC becomes the ESC key, any other incomplete
// sequence is dropped.
void expirePending(KeyDecoder& decoder);

// The oldest decoded key text, or the empty text when there is none.
std::string takeKey(KeyDecoder& decoder);

}  // namespace vesk
