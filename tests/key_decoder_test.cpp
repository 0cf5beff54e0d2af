/*
 * Feeds bytes to the decoder as a terminal would send them and compares the key texts that come
 * out. The bytes go in by feedBytes, one call for each read; expirePending stands for the ESC
 * delay running out, and takeKey hands out finished keys until it returns an empty text. One table
 * of cases serves two tests, in its own chunks and byte by byte. Others look at sequences still
 * open, at the setting of the delay and at characters typed in UTF-8.
 */
#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/console.hpp"

namespace vesk {
namespace {

using Keys = std::vector<std::string>;

struct Case {
    const char* name;
    Keys chunks;         // the bytes of successive reads
    bool idleAfterward;  // nothing more came within the ESC delay after the last read
    Keys expected;
};

const std::string esc(1, escapeKey);
std::string scan(int code) {
    return extendedKey(code);
}

// Each case gets a fresh decoder, so nothing pending carries over. utf8 is set before the first
// byte, since it decides how bytes above 127 are read: \xC3\xA9 is two keys without it and the one
// key \x82 with it.
Keys decodeAll(const Keys& chunks, bool idleAfterward, bool utf8 = false) {
    KeyDecoder decoder;
    decoder.utf8 = utf8;
    for (const std::string& chunk : chunks) feedBytes(decoder, chunk);
    // Only now is a last ESC on its own a key: until the delay has passed it may be the start of a
    // sequence.
    if (idleAfterward) expirePending(decoder);
    Keys keys;
    for (std::string key = takeKey(decoder); !key.empty(); key = takeKey(decoder)) {
        keys.push_back(key);
    }
    return keys;
}

// For \x1b\x1bxy the first ESC is a key, the second makes Alt with x, which is dropped, and y
// stays. After \x1b[M the next three bytes, here a space and two !, belong to the mouse report, so
// only q is left. A sequence with a modifier other than 1 goes as a whole, so that Ctrl with an
// arrow neither acts as the plain arrow nor leaves ;5C behind as text.
const std::vector<Case>& cases() {
    using namespace scanCode;
    // A literal is broken in two where a hex digit follows a \x escape, as in \x1b and then 1: in
    // one piece the digit would be read as part of the escape.
    static const std::vector<Case> table{
        {"plain text", {"ab1 ~"}, false, {"a", "b", "1", " ", "~"}},
        {"Enter as CR or LF", {"\r\n"}, false, {"\r", "\r"}},
        {"Backspace as DEL or BS, and Tab", {"\x7f\b\t"}, false, {"\b", "\b", "\t"}},
        {"UTF-8 bytes one by one", {"\xC3\xA9"}, false, {"\xC3", "\xA9"}},
        {"CSI cursor keys",
         {"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F"},
         false,
         {scan(up), scan(down), scan(right), scan(left), scan(home), scan(end)}},
        {"SS3 cursor and function keys",
         {"\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF\x1bOP\x1bOQ\x1bOR\x1bOS"},
         false,
         {scan(up), scan(down), scan(right), scan(left), scan(home), scan(end), scan(f1), scan(f2),
          scan(f3), scan(f4)}},
        {"editing keys",
         {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~"},
         false,
         {scan(home), scan(insert), scan(del), scan(end), scan(pageUp), scan(pageDown), scan(home),
          scan(end)}},
        {"function keys by number",
         {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"
          "\x1b[23~\x1b[24~"},
         false,
         {scan(f1), scan(f2), scan(f3), scan(f4), scan(f5), scan(f6), scan(f7), scan(f8), scan(f9),
          scan(f10), scan(f11), scan(f12)}},
        {"a modifier of 1 is no modifier",
         {"\x1b[1;1C\x1b[5;1~\x1bO1;1P"},
         false,
         {scan(right), scan(pageUp), scan(f1)}},
        {"xterm's Ctrl, Shift and Alt forms are dropped",
         {"a\x1b[1;5C\x1b[1;3D\x1b[1;2R\x1b[1;5H\x1b[1;2F\x1b[5;3~\x1b[15;2~\x1b[24;6~b"},
         false,
         {"a", "b"}},
        {"the older SS3 forms of modified keys are dropped",
         {"a\x1bO1;5D\x1bO5C\x1bO2R\x1bO2Pb"},
         false,
         {"a", "b"}},
        {"rxvt's Shift and Ctrl forms are dropped",
         {"a\x1b[a\x1b[d\x1bOc\x1b[7$\x1b[8$\x1b[2$\x1b[7^\x1b[11^\x1b[13@\x1b[25~b"},
         false,
         {"a", "b"}},
        {"a shifted rxvt key ends at its '$'", {"\x1b[7$x"}, false, {"x"}},
        {"Alt before a sequence, as rxvt sends it, is dropped with it",
         {"a\x1b\x1b[C\x1b\x1bOA\x1b\x1b[13~\x1b\x1b[[Cb"},
         false,
         {"a", "b"}},
        {"Linux console function keys",
         {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
         false,
         {scan(f1), scan(f2), scan(f3), scan(f4), scan(f5)}},
        {"mixed text and keys",
         {"ab\x1b[Acd\x1bOP\r"},
         false,
         {"a", "b", scan(up), "c", "d", scan(f1), "\r"}},
        {"sequence split over reads", {"\x1b", "[", "1", "~"}, false, {scan(home)}},
        {"number split over reads", {"x\x1b[1", "5~y"}, false, {"x", scan(f5), "y"}},
        {"lone ESC after the delay", {"\x1b"}, true, {esc}},
        {"ESC ESC", {"\x1b\x1b"}, true, {esc, esc}},
        {"ESC three times", {"\x1b\x1b\x1b"}, true, {esc, esc, esc}},
        {"Alt with a letter, Enter, a digit, Tab or DEL is dropped",
         {"a\x1bx\x1b\r\x1b"
          "1\x1b\t\x1b\x7f\x1b b"},
         false,
         {"a", "b"}},
        {"Alt with a key read apart from its ESC", {"\x1b", "x", "y"}, false, {"y"}},
        {"ESC, then Alt with a letter", {"\x1b\x1bxy"}, false, {esc, "y"}},
        {"Alt with [, nothing after it", {"a\x1b["}, true, {"a"}},
        {"Alt with O, nothing after it", {"a\x1bO"}, true, {"a"}},
        {"unknown sequences are dropped whole",
         {"a\x1b[99~\x1b[1;5Z\x1b[200~\x1bOx\x1b[[Zb"},
         false,
         {"a", "b"}},
        {"reports are dropped", {"\x1b[?1;2c\x1b[<0;10;5M\x1b[I\x1b[O\x1b[12;40R"}, false, {}},
        {"a late answer of the default colours is dropped whole, with ST or BEL",
         {"a\x1b]11;rgb:0000/0000/0000\x1b\\b\x1b]11;rgb:ff/ff/ff\ac"},
         false,
         {"a", "b", "c"}},
        {"a colour answer cut off is dropped after the delay", {"a\x1b]11;rgb:00"}, true, {"a"}},
        {"X10 mouse report with its raw bytes", {"\x1b[M ", "!!q"}, false, {"q"}},
        {"incomplete sequence dropped after the delay", {"a\x1b[1;"}, true, {"a"}},
        {"sequence broken off by a new one", {"\x1b[1\x1b[A"}, false, {scan(up)}},
    };
    return table;
}

TEST(KeyDecoder, DecodesByteSequencesIntoKeyTexts) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeAll(c.chunks, c.idleAfterward), c.expected);
    }
}

TEST(KeyDecoder, ReadsSplitAtEveryByteDecodeAlike) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Reads may break anywhere, so each byte goes in by a call of its own. The delay still
        // runs out only after the last one.
        Keys bytes;
        for (const std::string& chunk : c.chunks) {
            for (char byte : chunk) bytes.emplace_back(1, byte);
        }
        EXPECT_EQ(decodeAll(bytes, c.idleAfterward), c.expected);
    }
}

// Each start stops short of its end: the mouse report has one of its three bytes, the last colour
// answer the ESC of its ST but no backslash. No key may come out early, and after the delay
// nothing may stay open.
TEST(KeyDecoder, WaitsForTheRestOfASequence) {
    for (const std::string start : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[[", "\x1b[M!",
                                    "\x1b]11;rgb:0000/0000/0000", "\x1b]11;rgb:0/0/0\x1b"}) {
        SCOPED_TRACE(start.substr(1));
        KeyDecoder decoder;
        feedBytes(decoder, start);
        EXPECT_TRUE(awaitingMore(decoder));
        EXPECT_EQ(takeKey(decoder), "");
        expirePending(decoder);
        EXPECT_FALSE(awaitingMore(decoder));
    }
}

TEST(KeyDecoder, TakesTheEscapeDelayFromItsSettingAsCursesDoes) {
    using std::chrono::milliseconds;
    struct Setting {
        const char* text;
        milliseconds delay;
    };
    // The text is read as a C integer literal would be, so 0x20 is 2 * 16 = 32 and 010 is octal,
    // 8. Leading blanks are allowed; an unset, empty, negative, too large or only partly numeric
    // text gives escapeDelay.
    const Setting settings[] = {
        {nullptr, escapeDelay},     {"300", milliseconds{300}},   {"0", milliseconds{0}},
        {"0x20", milliseconds{32}}, {"010", milliseconds{8}},     {"", escapeDelay},
        {"-5", escapeDelay},        {"12x", escapeDelay},         {"abc", escapeDelay},
        {" 40", milliseconds{40}},  {"99999999999", escapeDelay},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.text == nullptr ? "unset" : setting.text);
        EXPECT_EQ(escapeDelayFrom(setting.text), setting.delay);
    }
}

TEST(KeyDecoder, GivesUpOnARunawaySequence) {
    KeyDecoder decoder;
    // With 64 digits and no final byte the decoder has to give up by itself, before the delay.
    // Other keys may come out, but no ESC, which nobody pressed.
    feedBytes(decoder, "\x1b[" + std::string(64, '1'));
    EXPECT_FALSE(awaitingMore(decoder));
    for (std::string key = takeKey(decoder); !key.empty(); key = takeKey(decoder)) {
        EXPECT_NE(key, esc);
    }
}

TEST(KeyDecoder, ReadsCharactersTypedInUtf8AsTheirCodePage437Codes) {
    // A character becomes the code whose glyph it is: \xE2\x94\x80 is U+2500, code \xC4. The
    // smiley is the glyph of code 1, which would read as Ctrl-A, so it gives no key. \xC1\x81
    // would decode to 0x41, an A in two bytes where one is enough, and is dropped.
    const std::vector<Case> typed{
        {"e acute", {"\xC3\xA9"}, false, {"\x82"}},
        {"split over two reads", {"\xC3", "\xA9"}, false, {"\x82"}},
        {"three bytes: a box line", {"\xE2\x94\x80"}, false, {"\xC4"}},
        {"with ASCII around it",
         {"a\xC3\x84"
          "b"},
         false,
         {"a", "\x8E", "b"}},
        {"no such glyph: the euro", {"\xE2\x82\xAC", "x"}, false, {"x"}},
        {"a smiley is no control code", {"\xE2\x98\xBA"}, false, {}},
        {"the glyph of 127", {"\xE2\x8C\x82"}, false, {"\x7F"}},
        {"broken by a plain byte", {"\xC3z"}, false, {"z"}},
        {"a lone continuation byte", {"\xA9q"}, false, {"q"}},
        {"an overlong form", {"\xC1\x81"}, false, {}},
        {"cut short, then nothing", {"\xE2\x94"}, true, {}},
        {"then an arrow", {"\xC3\xA9\x1b[C"}, false, {"\x82", scan(scanCode::right)}},
    };
    for (const Case& c : typed) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeAll(c.chunks, c.idleAfterward, true), c.expected);
    }
    // Without UTF-8 each byte is a key of its own, as before.
    EXPECT_EQ(decodeAll({"\xC3\xA9"}, false), (Keys{"\xC3", "\xA9"}));
}

TEST(KeyDecoder, WaitsForTheRestOfATypedCharacter) {
    KeyDecoder decoder;
    decoder.utf8 = true;
    // \xE2 announces three bytes, so after two the decoder still waits; \x80 completes U+2500.
    feedBytes(decoder, "\xE2\x94");
    EXPECT_TRUE(awaitingMore(decoder));
    EXPECT_EQ(takeKey(decoder), "");
    feedBytes(decoder, "\x80");
    EXPECT_FALSE(awaitingMore(decoder));
    EXPECT_EQ(takeKey(decoder), "\xC4");
}

}  // namespace
}  // namespace vesk
