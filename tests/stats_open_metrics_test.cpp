// --stats --openmetrics read back by the parsers that monitoring runs: the Python client's
// OpenMetrics parser, strict about the format, and Prometheus's own promtool; every value read
// back is the one --stats --json gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// Every sample as "name{label=value}" with its value, as the parser read it.
constexpr const char* parserScript = R"(
import json, sys
from prometheus_client.openmetrics.parser import text_string_to_metric_families
samples = {}
for family in text_string_to_metric_families(sys.stdin.read()):
    for sample in family.samples:
        labels = ",".join(k + "=" + v for k, v in sorted(sample.labels.items()))
        samples[sample.name + "{" + labels + "}"] = sample.value
print(json.dumps(samples))
)";

// The Debian package's interpreter, whatever python3 comes first on PATH.
constexpr const char* python = "/usr/bin/python3";

std::vector<MessageRecord> directoryMessages() {
    std::vector<MessageRecord> messages = samples::realisticMessages(500, 6);
    messages.push_back(samples::message('\x07', '"', "ALL", "EU"));
    messages.push_back(samples::message('\\', '\x1B', "ALL", "WW"));
    messages.push_back(MessageRecord{});
    return messages;
}

// A JSON key's letter as a label holds it: a control code in caret form.
std::string caretForm(const std::string& letter) {
    std::string text;
    for (char c : letter) {
        const auto code = static_cast<unsigned char>(c);
        text += code < 32 ? "^"s + static_cast<char>(code + 64) : std::string(1, c);
    }
    return text;
}

// The samples the OpenMetrics text must hold, from the JSON figures. The letters F1 counts are
// there also when no message has them.
std::map<std::string, double> expectedSamples(const json& figures) {
    std::map<std::string, double> samples{
        {"vesk_messages{}", figures["messages"].get<double>()},
        {"vesk_message_size_bytes{}", figures["total_size"].get<double>()},
        {"vesk_at_bbs_messages{at_bbs=EU}", figures["at_eu"].get<double>()},
        {"vesk_at_bbs_messages{at_bbs=WW}", figures["at_ww"].get<double>()},
    };
    const auto addLetters = [&](const std::string& name, const std::string& label,
                                const json& counts, const std::string& always) {
        for (const char letter : always) {
            samples[name + "{" + label + "=" + letter + "}"] = 0;
        }
        for (const auto& [letter, count] : counts.items()) {
            samples[name + "{" + label + "=" + caretForm(letter) + "}"] = count.get<double>();
        }
    };
    addLetters("vesk_type_messages", "type", figures["types"], "BP");
    addLetters("vesk_status_messages", "status", figures["statuses"], "$FXYAK");
    return samples;
}

std::string openMetricsText() {
    const testing::Finished metrics = testing::runVesk({"--stats", "--openmetrics"});
    EXPECT_EQ(metrics.status, 0);
    EXPECT_EQ(metrics.err, "");
    return metrics.out;
}

TEST(StatsOpenMetrics, TheParserReadsTheValuesOfJson) {
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "an empty file" : "a directory");
        testing::ScratchDirectory scratch;
        samples::writeDirectory("dirmes.sys",
                                empty ? std::vector<MessageRecord>{} : directoryMessages());
        const std::string text = openMetricsText();
        EXPECT_TRUE(text.ends_with("\n# EOF\n")) << text;
        std::ofstream("metrics.txt") << text;
        std::ofstream("parse.py") << parserScript;
        const testing::Finished parsed =
            testing::run({"sh", "-c", std::string{python} + " parse.py < metrics.txt"});
        ASSERT_EQ(parsed.status, 0) << parsed.err << text;
        std::map<std::string, double> samples;
        const json read = json::parse(parsed.out);
        for (const auto& [name, value] : read.items()) {
            samples[name] = value.get<double>();
        }
        const json figures = json::parse(testing::runVesk({"--stats", "--json"}).out);
        EXPECT_EQ(samples, expectedSamples(figures)) << text;
    }
}

TEST(StatsOpenMetrics, PromtoolFindsNothingToSay) {
    if (!std::filesystem::exists("/usr/bin/promtool")) {
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
    }
    testing::ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", directoryMessages());
    std::ofstream("metrics.txt") << openMetricsText();
    const testing::Finished checked =
        testing::run({"sh", "-c", "/usr/bin/promtool check metrics < metrics.txt"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out + checked.err, "");
}

}  // namespace
}  // namespace vesk
