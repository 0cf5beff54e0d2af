/*
 * Checks how a terminal's default background is learned from its answers to a query.
 * readBackgroundAnswer gets finished byte strings and must sort them into a colour, a flag telling
 * whether the attributes answer has come, and the bytes that belong to neither.
 * askDefaultBackground does the same over real descriptors: FakeTerminal's pipes are loaded with
 * answer(), then ask() runs, then sent() shows what was written. The attributes answer is what
 * completes an exchange, so a colour can be known while the answer is still incomplete.
 */
#include "terminal/background_query.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <string>
#include <vector>

namespace vesk {
namespace {

// The form of a reply to the device attributes request, which terminals commonly answer even when
// they ignore a colour query; that makes it usable as the end mark.
constexpr std::string_view attributes = "\x1b[?1;2c";

// Gives failures a readable name through EXPECT_STREQ. There is no default label, so a compiler
// can warn when an enumerator is added.
const char* nameOf(DefaultBackground background) {
    switch (background) {
        case DefaultBackground::black:
            return "black";
        case DefaultBackground::other:
            return "other";
        case DefaultBackground::unknown:
            break;
    }
    return "unknown";
}

TEST(BackgroundQuery, ReadsTheColourOfEachAnswer) {
    struct Case {
        const char* name;
        std::string bytes;
        bool complete;
        DefaultBackground background;
        std::string rest;
    };
    const std::string st = "\x1b\\";
    // Black needs exactly three components of one to four hex digits, all zero; 0101 in one of
    // them already makes it other. A malformed colour is unknown, not other, but is still removed
    // from the rest. An answer that is cut off stays in the rest whole. In the last case "\ab" is
    // the BEL that ends the colour followed by the typed key b.
    const std::vector<Case> cases{
        {"four digits, ST", "\x1b]11;rgb:0000/0000/0000" + st + std::string{attributes}, true,
         DefaultBackground::black, ""},
        {"two digits, BEL", "\x1b]11;rgb:00/00/00\a" + std::string{attributes}, true,
         DefaultBackground::black, ""},
        {"one and three digits", "\x1b]11;rgb:0/000/00" + st + "\x1b[?62;22c", true,
         DefaultBackground::black, ""},
        {"white", "\x1b]11;rgb:ffff/ffff/ffff" + st + std::string{attributes}, true,
         DefaultBackground::other, ""},
        {"nearly black", "\x1b]11;rgb:0000/0000/0101" + st + std::string{attributes}, true,
         DefaultBackground::other, ""},
        {"dark blue in capitals", "\x1b]11;rgb:0000/0000/8B8B\a" + std::string{attributes}, true,
         DefaultBackground::other, ""},
        {"another scheme", "\x1b]11;#000000" + st + std::string{attributes}, true,
         DefaultBackground::unknown, ""},
        {"too many digits", "\x1b]11;rgb:00000/0/0" + st + std::string{attributes}, true,
         DefaultBackground::unknown, ""},
        {"two components", "\x1b]11;rgb:0000/0000" + st + std::string{attributes}, true,
         DefaultBackground::unknown, ""},
        {"four components", "\x1b]11;rgb:0/0/0/0" + st + std::string{attributes}, true,
         DefaultBackground::unknown, ""},
        {"an empty component", "\x1b]11;rgb:0//0" + st + std::string{attributes}, true,
         DefaultBackground::unknown, ""},
        {"garbage", "\x1b]11;\x01\xff??" + st + std::string{attributes}, true,
         DefaultBackground::unknown, ""},
        {"the foreground's answer", "\x1b]10;rgb:0000/0000/0000" + st + std::string{attributes},
         true, DefaultBackground::unknown, ""},
        {"only the attributes", std::string{attributes}, true, DefaultBackground::unknown, ""},
        {"no answer", "", false, DefaultBackground::unknown, ""},
        {"the colour, attributes still to come", "\x1b]11;rgb:0/0/0" + st, false,
         DefaultBackground::black, ""},
        {"cut off", "\x1b]11;rgb:00", false, DefaultBackground::unknown, "\x1b]11;rgb:00"},
        {"keys typed around the answers",
         "a\x1b[C\x1b]11;rgb:0/0/0\ab" + std::string{attributes} + "c", true,
         DefaultBackground::black, "a\x1b[Cbc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BackgroundAnswer answer = readBackgroundAnswer(c.bytes);
        EXPECT_EQ(answer.complete, c.complete);
        EXPECT_STREQ(nameOf(answer.background), nameOf(c.background));
        EXPECT_EQ(answer.rest, c.rest);
    }
}

// A pipe stands in for the terminal: what it "answers" is in the pipe before the query is sent.
struct FakeTerminal {
    // The test writes to input[1] and the code under test reads input[0]; for output it is the
    // other way round. -1 marks an end that is not open.
    std::array<int, 2> input{-1, -1};
    std::array<int, 2> output{-1, -1};
    FakeTerminal() {
        // EXPECT and not ASSERT, because ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_EQ(::pipe(input.data()), 0);
        EXPECT_EQ(::pipe(output.data()), 0);
    }
    ~FakeTerminal() {
        for (int descriptor : {input[0], input[1], output[0], output[1]}) {
            if (descriptor >= 0) ::close(descriptor);
        }
    }
    // A copy would close the same descriptors a second time.
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    // Nothing reads the pipe until ask() runs, so the bytes must fit in its buffer or the write
    // would block.
    void answer(std::string_view bytes) const {
        ASSERT_EQ(::write(input[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Call it only after something was written: the read waits for as long as the pipe is empty
    // and its write end open. One read of at most 64 bytes has to hold the whole query.
    std::string sent() const {
        std::array<char, 64> buffer{};
        const ssize_t got = ::read(output[0], buffer.data(), buffer.size());
        return got > 0 ? std::string(buffer.data(), static_cast<std::size_t>(got)) : "";
    }
    BackgroundAnswer ask() const {
        return askDefaultBackground(input[0], output[1], std::chrono::milliseconds{50});
    }
};

TEST(BackgroundQuery, AsksAndReadsUntilTheAttributes) {
    FakeTerminal terminal;
    terminal.answer("x\x1b]11;rgb:0000/0000/0000\x1b\\" + std::string{attributes} + "y");
    const BackgroundAnswer answer = terminal.ask();
    EXPECT_EQ(terminal.sent(), backgroundQuery);
    EXPECT_TRUE(answer.complete);
    EXPECT_STREQ(nameOf(answer.background), "black");
    // Keys typed before and after the answers stay keys.
    EXPECT_EQ(answer.rest, "xy");
}

TEST(BackgroundQuery, ASilentTerminalLeavesTheBackgroundUnknown) {
    FakeTerminal terminal;
    // The write end stays open, so the reader meets silence and not an end of file, and only the
    // 50 ms limit ends the wait.
    terminal.answer("k");
    const BackgroundAnswer answer = terminal.ask();
    EXPECT_FALSE(answer.complete);
    EXPECT_STREQ(nameOf(answer.background), "unknown");
    EXPECT_EQ(answer.rest, "k");
}

TEST(BackgroundQuery, NothingIsAskedOfATerminalThatCannotBeWritten) {
    // Writing to a pipe without a reader raises SIGPIPE, which by default would end the test
    // program; when ignored, the write fails with an error instead.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    FakeTerminal terminal;
    ::close(terminal.output[0]);
    // Keeps the destructor from closing this descriptor a second time.
    terminal.output[0] = -1;
    // A full answer for black is already waiting, so the unknown below shows that it was not used
    // after the failed write.
    terminal.answer("\x1b]11;rgb:0/0/0\a" + std::string{attributes});
    const BackgroundAnswer answer = terminal.ask();
    EXPECT_FALSE(answer.complete);
    EXPECT_STREQ(nameOf(answer.background), "unknown");
    std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace vesk
