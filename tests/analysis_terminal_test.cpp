// The F1 statistics end to end: the real program on a real terminal (tmux), its panel read back
// and checked against totals taken straight from the file's bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "program_harness.hpp"
#include "sample_records.hpp"
#include "shell/cp437.hpp"
#include "shell/number_text.hpp"
#include "shell/status_bar.hpp"
#include "tmux_session.hpp"
#include "views/analysis.hpp"

namespace vesk {
namespace {

using namespace testing;

// Waited for before F1 is sent, so that the key does not reach the terminal ahead of the menu.
constexpr std::string_view mainMenu = "[F1] Analyse";
// Counted from 1 like the screen's rows, so the row's index in a captured pane is one less.
constexpr std::size_t panelTop = 5;

// Needs at least four bytes and takes them from the last to the first: 10 27 00 00 in hex gives
// 0x2710, or 10000. The cast to unsigned char keeps a byte of 0x80 or more from being
// sign-extended over the bits already gathered.
std::int32_t littleEndian32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int32_t>(value);
}

// Every complete record after the header: type at offset 0, status at 1, size at 6, the "@ BBS"
// field of 41 bytes at 21, whose text ends at its first NUL.
AnalysisCounters totalsOf(const std::string& bytes) {
    AnalysisCounters t{};
    // Starting at recordLength skips the header, and the upper bound leaves out an incomplete
    // record at the end of the file.
    for (std::size_t start = recordLength; start + recordLength <= bytes.size();
         start += recordLength) {
        const std::string_view record{bytes.data() + start, recordLength};
        t.typeB += record[0] == 'B' ? 1.0f : 0.0f;
        t.typeP += record[0] == 'P' ? 1.0f : 0.0f;
        t.statusDollar += record[1] == '$' ? 1.0f : 0.0f;
        t.statusF += record[1] == 'F' ? 1.0f : 0.0f;
        t.statusX += record[1] == 'X' ? 1.0f : 0.0f;
        t.statusY += record[1] == 'Y' ? 1.0f : 0.0f;
        t.statusA += record[1] == 'A' ? 1.0f : 0.0f;
        t.statusK += record[1] == 'K' ? 1.0f : 0.0f;
        // Summed in single precision and in file order. Above 16,777,216 a float no longer holds
        // every whole number, so the rounding at each step, and with it the total, can depend on
        // the order of the additions.
        t.totalSize += static_cast<float>(littleEndian32(record.substr(6, 4)));
        const std::string_view field = record.substr(21, 41);
        // Without a NUL, find gives npos and the whole field is kept. The comparisons below are
        // exact, so "EU" followed by a space is not counted.
        const std::string_view atBbs = field.substr(0, field.find('\0'));
        t.atEu += atBbs == "EU" ? 1.0f : 0.0f;
        t.atWw += atBbs == "WW" ? 1.0f : 0.0f;
    }
    return t;
}

// Covers code points up to U+FFFF in one to three bytes. The light horizontal line U+2500 takes
// the last branch and becomes E2 94 80.
std::string utf8(char32_t c) {
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (c < 0x80) return {byte(c)};
    if (c < 0x800) return {byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F))};
    return {byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))};
}

// The rows as capture-pane gives them: trailing blanks dropped.
std::string headingRow(std::string_view heading) {
    std::string row = std::string(22, ' ') + std::string{heading};
    // Counts screen columns rather than bytes, as one glyph takes several bytes in UTF-8: "Type"
    // is followed by 24 glyphs to fill the 28 columns.
    for (std::size_t i = heading.size(); i < 28; ++i) row += utf8(cp437Glyph(196));
    return row;
}

std::string valueRow(std::string_view label, float value) {
    return std::string(22, ' ') + std::string{label} + pictureText(value, "###,###,###,###");
}

// Stands for rows 5 to 25 without a gap: fifteen panel rows, five empty rows 20 to 24, and the
// status bar, where the centred prompt begins in column 4. A row added to the panel must take the
// place of an empty one here.
std::vector<std::string> expectedPanel(const AnalysisCounters& c) {
    return {
        headingRow("Type"),
        valueRow("        B    ", c.typeB),
        valueRow("        P    ", c.typeP),
        headingRow("Status"),
        valueRow("        $    ", c.statusDollar),
        valueRow("        F    ", c.statusF),
        valueRow("        X    ", c.statusX),
        valueRow("        Y    ", c.statusY),
        valueRow("        A    ", c.statusA),
        valueRow("        K    ", c.statusK),
        headingRow("Msg Tot Size"),
        valueRow(std::string(13, ' '), c.totalSize),
        headingRow("@ BBS"),
        valueRow("        EU   ", c.atEu),
        valueRow("        WW   ", c.atWw),
        "",
        "",
        "",
        "",
        "",
        "   " + std::string{continuePrompt},
    };
}

// Rows 5 to 25 once they show `expected`, or as they stand when patience runs out.
std::vector<std::string> panelOnShow(const TmuxSession& session,
                                     const std::vector<std::string>& expected) {
    // The steady clock keeps the wait unaffected by changes to the system time. As the loop tests
    // the deadline last, the pane is captured at least once.
    const auto deadline = std::chrono::steady_clock::now() + tmuxPatience;
    std::vector<std::string> rows;
    do {
        const std::vector<std::string> pane = capturePane(session);
        // A pane of fewer than four rows would put the start past its end, so such a capture is
        // passed over and the rows of the one before are kept.
        if (pane.size() >= panelTop - 1) rows.assign(pane.begin() + panelTop - 1, pane.end());
        if (rows == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return rows;
}

TEST(AnalysisTerminal, PanelShowsTheTotalsOfAGeneratedDirectory) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(6000, 5), 120);
    // The totals come from the bytes on disk before the program starts, so they do not rest on its
    // own decoding of the records.
    const AnalysisCounters totals = totalsOf(fileBytes("dirmes.sys"));
    const std::vector<std::string> expected = expectedPanel(totals);

    TmuxSession session;
    ASSERT_TRUE(startSession(session, scratch.path(), shellQuoted(VESK_BINARY)));
    ASSERT_TRUE(waitForText(session, mainMenu));
    sendKeys(session, {"F1"});
    // An EXPECT rather than an ASSERT, so that after a mismatch the test still goes on to send
    // Escape and wait for the program to end.
    EXPECT_EQ(panelOnShow(session, expected), expected);

    // ESC answers the panel's prompt, and the program must then end with status 0.
    sendKeys(session, {"Escape"});
    EXPECT_EQ(waitForExit(session), 0);
}

}  // namespace
}  // namespace vesk
