// The filters written as words: with and without dashes, in quotes, and every way the words can be
// wrong, each named as the prompt's notice names it.
#include "analysis/filter_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_records.hpp"

namespace vesk {
namespace {

struct WordsCase {
    const char* words;
    std::vector<bool> passes;  // of the messages below, in their order
};

// To ALL, to SYSOP with status Y, and to ALL from N0ABC with the title "Storm warning".
std::vector<RecordBuffer> messages() {
    MessageRecord first = samples::message('B', 'N', "ALL");
    MessageRecord second = samples::message('P', 'Y', "SYSOP");
    MessageRecord third = samples::message('B', 'N', "ALL");
    first.date = 1796083200;  // 2026-12-01
    second.date = 1796169600;
    third.date = 1796256000;
    third.sender = samples::field<7>("N0ABC");
    third.title = samples::field<81>("Storm warning");
    return {samples::encodeRecord(first), samples::encodeRecord(second),
            samples::encodeRecord(third)};
}

TEST(FilterWords, ReadsTheScriptModesFiltersWithOrWithoutDashes) {
    const std::vector<WordsCase> cases{
        {"to ALL", {true, false, true}},
        {"--to ALL", {true, false, true}},
        {"  to   sysop  ", {false, true, false}},
        {"status Y --type P", {false, true, false}},
        {"to ALL since 2026-12-03", {false, false, true}},
        {"until 2026-12-02 --to ALL", {true, false, false}},
        {"title '*storm w*'", {false, false, true}},
        {"title \"Storm warning\" from N0*", {false, false, true}},
        {"", {true, true, true}},
        // A field again takes either value, as in the script modes.
        {"to ALL to SYSOP", {true, true, true}},
        {"to ALL to SYSOP from N0ABC", {false, false, true}},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.words);
        const FilterReading reading = readFilterWords(c.words);
        ASSERT_EQ(reading.problem, "");
        std::vector<bool> passes;
        for (const RecordBuffer& bytes : messages()) {
            passes.push_back(!anyFilter(reading.filter) || passesFilter(reading.filter, bytes));
        }
        EXPECT_EQ(passes, c.passes);
    }
}

TEST(FilterWords, NamesWhatIsWrong) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"to", "to: needs a value"},
        {"sender N0ABC", "no filter 'sender'"},
        {"-to ALL", "no filter '-to'"},
        {"to ALL to SYSOP number x", "number: wants N, N-M, N- or -M (whole numbers), not 'x'"},
        {"since 2026-13-01", "since: no such date: '2026-13-01'"},
        {"number 9-3", "number: '9-3' runs backwards: 9 is more than 3"},
        {"title 'Storm", "a ' is never closed"},
        {"status ''", "status: an empty list of letters"},
    };
    for (const auto& [words, problem] : cases) {
        SCOPED_TRACE(words);
        EXPECT_EQ(readFilterWords(words).problem, problem);
    }
}

TEST(FilterWords, KnowsEveryFilterByTheNameOfItsOption) {
    for (std::size_t i = 0; i < filterNames.size(); ++i) {
        EXPECT_EQ(filterFieldNamed(filterNames[i]), static_cast<FilterField>(i));
    }
    EXPECT_FALSE(filterFieldNamed("--to"));
}

}  // namespace
}  // namespace vesk
