/*
 * Builds the panel's rows as text, headings and values in turn from top to bottom, for tests to
 * compare with the screen.
 */
#include "expected_panel.hpp"

#include "model/number_text.hpp"

namespace vesk::testing {

namespace {

// Margin, panel and tail make 22 + 28 + 30 = 80 columns.
const std::string rule(28, '\xC4');
const std::string margin(22, ' ');
const std::string tail(30, ' ');

std::string headingRow(const std::string& heading) {
    // The heading replaces the start of the rule: "Type" leaves 24 line characters.
    return margin + heading + rule.substr(heading.size()) + tail;
}

std::string valueRow(const std::string& label, float value) {
    // A 13-character label and the 15-character picture fill the panel's 28 columns.
    return margin + label + pictureText(value, "###,###,###,###") + tail;
}

}  // namespace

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
    };
}

}  // namespace vesk::testing
