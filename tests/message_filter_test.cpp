// The filters' rules: patterns against the C library's own fnmatch, dates against its calendar, and
// each filter, alone and together, against records made here.
#include "analysis/message_filter.hpp"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library_calendar.hpp"
#include "sample_records.hpp"

namespace vesk {
namespace {

using namespace std::string_literals;

// Runs each pattern against each text and takes fnmatch's answer as the expected one, so no result
// is written by hand. FNM_CASEFOLD is the sole flag: a backslash still escapes, and a leading dot
// or a slash gets no special treatment. A pattern added here is tried on all the texts at once.
TEST(TextPatterns, MatchAsFnmatchWithAsciiLettersInEitherCase) {
    // Several of these turn on where a character stands. In "[]x]*" the first ']' is a member of
    // the set, so "]x" and "X" match; in "[a-]*" the '-' at the end stands for itself; "*\\*"
    // reaches the matcher as *\* and takes texts that end in a real '*', such as "a*". "[%-0]*" is
    // a range by code, 0x25 to 0x30, which takes in '*' and '-' as well as '%'.
    const std::vector<std::string> patterns{
        "WX*",
        "*NET",
        "W?NET",
        "*X*E*",
        "[wk]x*",
        "[!w]*",
        "[^w]*",
        "[a-c]*",
        "*[0-9]",
        "N0ABC",
        "n0abc",
        "*",
        "",
        "?",
        "[]x]*",
        "[!]]*",
        "*\\*",
        "\\W*",
        "a*b*c",
        "*a*a*a*",
        "[[:digit:]]*",
        "[[:alpha:]][[:digit:]]*",
        "[[:space:]]*",
        "*[-]*",
        "[a-]*",
        "**X",
        "?*?",
        "[[]*",
        "*.*",
        "[%-0]*",
        "[[:punct:]]*",
    };
    // The empty text is matched by "" and "*" alone among the patterns. " lead", "1ST" and "A.B"
    // are the only texts that begin with a space, begin with a digit or hold a dot, so without
    // them the patterns asking for those would have no match to show.
    const std::vector<std::string> texts{
        "WXNET", "wxnet", "KXNET", "N0ABC", "ALL", "",      "A",   "X", "]x", "a*",  "*", "W*",
        "aXbYc", "aaa",   "abab",  "1ST",   "K9",  " lead", "a-b", "-", "[x", "A.B", "%", "b"};
    for (const std::string& pattern : patterns) {
        const PatternReading reading = readPattern(pattern);
        // A refused pattern ends the test here, since comparing matches of a pattern that was not
        // read would only bury the cause under many failures.
        ASSERT_EQ(reading.problem, "") << pattern;
        for (const std::string& text : texts) {
            // fnmatch returns 0 for a match and something else for no match or an error, hence the
            // comparison with 0.
            const bool expected = ::fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
            EXPECT_EQ(matchesPattern(reading.pattern, text), expected)
                << "pattern '" << pattern << "', text '" << text << "'";
        }
    }
}

// The C library folds the text's letter before it asks the class, so that with its case folding
// [[:upper:]] matches no letter at all; here a letter in either case is in either class.
TEST(TextPatterns, TakeTheClassesOfCaseAsLettersInEitherCase) {
    for (const char* pattern : {"[[:upper:]]", "[[:lower:]]"}) {
        const PatternReading reading = readPattern(pattern);
        EXPECT_TRUE(matchesPattern(reading.pattern, "a")) << pattern;
        EXPECT_TRUE(matchesPattern(reading.pattern, "A")) << pattern;
        // The digit shows that the class still excludes something and has not become a match for
        // any character.
        EXPECT_FALSE(matchesPattern(reading.pattern, "1")) << pattern;
    }
}

TEST(TextPatterns, ReadTheirCharactersFromUtf8AsCodePage437) {
    // The pattern is given in UTF-8, where é is the two bytes C3 A9, while the texts matched are
    // in code page 437, where it is the single byte 0x82. The reading has to convert between them
    // for the next match to hold.
    const PatternReading reading = readPattern("Caf\xC3\xA9*");  // "Café*"
    ASSERT_EQ(reading.problem, "");
    EXPECT_TRUE(matchesPattern(reading.pattern, "Caf\x82 noir"));
    // Only ASCII letters are matched in either case: 0x90 is the capital of 0x82, yet it does not
    // match.
    EXPECT_FALSE(matchesPattern(reading.pattern, "Caf\x90"));  // É
    const PatternReading one = readPattern("?");
    EXPECT_TRUE(matchesPattern(one.pattern, "\x82"));  // one character, whatever its UTF-8 length
}

TEST(TextPatterns, RefuseWhatIsNoPattern) {
    // Positions in the messages count from 1, so the '[' of "WX[" is at character 3. In "[!]" the
    // ']' comes first after the '!', which makes it a member of the set and leaves the bracket
    // open. The euro sign is valid UTF-8 with no place in the code page, so it is echoed whole,
    // all three bytes of it.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"WX[", "the '[' at character 3 is never closed by ']'"},
        {"[!]", "the '[' at character 1 is never closed by ']'"},
        {"A\\", "a '\\' at the end takes no character"},
        {"[[:vowel:]]", "no character class '[:vowel:]'"},
        {"\xE2\x82\xAC", "'\xE2\x82\xAC' is no character of code page 437"},
        // A byte that is no UTF-8 is echoed as its escape, never sent to the terminal as it is.
        {"\xFF", "'\\xFF' is no character of code page 437"},
    };
    for (const auto& [pattern, problem] : cases) {
        EXPECT_EQ(readPattern(pattern).problem, problem) << pattern;
    }
}

// Both ends of a span are inclusive, and its length follows from how much of the time is given: a
// day alone runs 86399 seconds past its first, a minute 59, and a full time begins and ends on the
// same second.
TEST(FilterDates, SpanTheFirstToTheLastSecondOfWhatTheyName) {
    struct Case {
        const char* text;
        std::int64_t first;
        std::int64_t last;
    };
    // The leap days cover an ordinary leap year and a century divisible by 400. The last two lie
    // before 1970, where seconds are negative: the day before the epoch runs from -86400 to -1,
    // and the 1901 time is the lowest value a signed 32-bit date can hold.
    const std::vector<Case> cases{
        {"2026-12-01", testing::libraryUtcSeconds(2026, 12, 1, 0, 0, 0),
         testing::libraryUtcSeconds(2026, 12, 1, 23, 59, 59)},
        {"2026-12-24T12:00", testing::libraryUtcSeconds(2026, 12, 24, 12, 0, 0),
         testing::libraryUtcSeconds(2026, 12, 24, 12, 0, 59)},
        {"2026-12-24T12:00:30Z", testing::libraryUtcSeconds(2026, 12, 24, 12, 0, 30),
         testing::libraryUtcSeconds(2026, 12, 24, 12, 0, 30)},
        {"2024-02-29", testing::libraryUtcSeconds(2024, 2, 29, 0, 0, 0),
         testing::libraryUtcSeconds(2024, 2, 29, 23, 59, 59)},
        {"2000-02-29T23:59", testing::libraryUtcSeconds(2000, 2, 29, 23, 59, 0),
         testing::libraryUtcSeconds(2000, 2, 29, 23, 59, 59)},
        {"1969-12-31", -86400, -1},
        {"1901-12-13T20:45:52", std::int64_t{-2147483648}, std::int64_t{-2147483648}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DateSpan span = readDate(c.text);
        EXPECT_EQ(span.problem, "");
        EXPECT_EQ(span.first, c.first);
        EXPECT_EQ(span.last, c.last);
    }
}

TEST(FilterDates, RefuseDatesThatDoNotExistAndOtherForms) {
    // These have the right form but name nothing on the calendar: 1900 is a century not divisible
    // by 400 and so has no 29 February. Hour 24 and second 60 are refused too, rather than carried
    // over into the next day or minute.
    const std::vector<std::string> missing{
        "2026-02-29", "1900-02-29",       "2026-13-01",       "2026-00-10",         "2026-04-31",
        "2026-12-00", "2026-12-24T24:00", "2026-12-24T12:60", "2026-12-24T12:00:60"};
    for (const std::string& text : missing) {
        EXPECT_EQ(readDate(text).problem, "no such date: '" + text + "'");
    }
    const std::vector<std::string> forms{"",
                                         "2026-1-1",
                                         "2026/12/01",
                                         "26-12-01",
                                         "2026-12-24 12:00",
                                         "2026-12-24T12",
                                         "2026-12-01x",
                                         "tomorrow",
                                         "2026-12-24T1:00"};
    for (const std::string& text : forms) {
        // Only the start of the message is fixed here; what follows it may change without breaking
        // this test.
        EXPECT_TRUE(readDate(text).problem.starts_with("wants a date in ISO 8601")) << text;
    }
}

// ---- Filters on records.

MessageRecord record(char type, char status, std::int32_t number, std::int32_t date,
                     const char* sender, const char* recipient) {
    MessageRecord result = samples::message(type, status, recipient, "WW");
    result.number = number;
    result.date = date;
    result.sender = samples::field<7>(sender);
    return result;
}

MessageFilter filterOf(const std::vector<std::pair<FilterField, std::string>>& values) {
    MessageFilter filter;
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // cannot stand in a function that returns the filter. A value that is refused is reported, and
    // the filter built so far is still used.
    for (const auto& [field, value] : values) EXPECT_EQ(addFilter(filter, field, value), "");
    return filter;
}

TEST(MessageFilters, EachReadsItsOwnFieldAndAllMustHold) {
    using enum FilterField;
    const std::int32_t day = 86400;
    // Record dates are signed 32-bit seconds, which hold any time up to January 2038, so this cast
    // loses nothing.
    const std::int32_t dec1 =
        static_cast<std::int32_t>(testing::libraryUtcSeconds(2026, 12, 1, 0, 0, 0));
    // The dates sit on the edges of days, so that a limit off by one second changes a result:
    // record 2 is the first second of 2 December, record 3 its last, and record 4 the first of 4
    // December. The tests below name records by their index here.
    const std::vector<MessageRecord> records{
        record('B', 'N', 10, dec1 - 1, "N0ABC", "WX"),       // 0: the last second of November
        record('B', 'N', 11, dec1, "N0ABC", "ALL"),          // 1: the first second of December
        record('P', 'N', 12, dec1 + day, "K1XYZ", "N0ABC"),  // 2
        record('B', 'Y', 13, dec1 + 2 * day - 1, "n0abc", "WXNET"),  // 3
        record('B', '$', -4, dec1 + 3 * day, "N0ABCD", "WX"),        // 4
    };
    struct Case {
        const char* name;
        std::vector<std::pair<FilterField, std::string>> values;
        std::vector<std::size_t> passing;
    };
    // Different fields must all hold, while values of one field are alternatives. In "from, either
    // and to", K1* or N0ABC takes records 0 to 3, "WX" as a whole field takes 0 and 4, and only 0
    // is in both. The number "-4" means up to 4, not the number minus four; record 4 passes
    // because its -4 lies below that. Status letters, unlike patterns, are matched in their exact
    // case, so "n" passes nothing.
    const std::vector<Case> cases{
        {"none", {}, {0, 1, 2, 3, 4}},
        {"from, whole field", {{from, "N0ABC"}}, {0, 1, 3}},
        {"from, a wildcard", {{from, "N0ABC*"}}, {0, 1, 3, 4}},
        {"to", {{to, "WX*"}}, {0, 3, 4}},
        {"type", {{type, "P"}}, {2}},
        {"status, any letter", {{status, "NY"}}, {0, 1, 2, 3}},
        {"status, exact case", {{status, "n"}}, {}},
        {"number", {{number, "12"}}, {2}},
        {"number range", {{number, "11-13"}}, {1, 2, 3}},
        {"number from", {{number, "12-"}}, {2, 3}},
        {"number up to", {{number, "-11"}}, {0, 1, 4}},  // -4 is below 11 as well
        {"since a date", {{since, "2026-12-01"}}, {1, 2, 3, 4}},
        {"until a date", {{until, "2026-12-02"}}, {0, 1, 2, 3}},
        {"until a minute", {{until, "2026-11-30T23:59"}}, {0}},
        {"since and until one day", {{since, "2026-12-02"}, {until, "2026-12-02"}}, {2, 3}},
        {"all together", {{from, "n0abc"}, {status, "N"}, {since, "2026-12-01"}, {type, "B"}}, {1}},
        // A field given again takes a message that matches any of its values.
        {"to, either", {{to, "ALL"}, {to, "N0ABC"}}, {1, 2}},
        {"from, either and to", {{from, "K1*"}, {to, "WX"}, {from, "N0ABC"}}, {0}},
        {"type, either", {{type, "P"}, {type, "P"}}, {2}},
        {"status, either", {{status, "Y"}, {status, "$"}}, {3, 4}},
        {"numbers, either", {{number, "10"}, {number, "13-"}}, {0, 3}},
        {"numbers, either and a type", {{number, "10"}, {type, "B"}, {number, "-4"}}, {0, 4}},
        {"since, either", {{since, "2026-12-02"}, {since, "2026-12-01"}}, {1, 2, 3, 4}},
        {"until, either", {{until, "2026-11-30"}, {until, "2026-12-01"}}, {0, 1}},
        {"since and until, each twice",
         {{since, "2026-12-03"},
          {until, "2026-12-01"},
          {since, "2026-12-02"},
          {until, "2026-12-02"}},
         {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageFilter filter = filterOf(c.values);
        std::vector<std::size_t> passing;
        for (std::size_t i = 0; i < records.size(); ++i) {
            // The filter reads the encoded bytes of a record, not the struct. Indices are gathered
            // in rising order, so the expected lists must be written in that order too.
            if (passesFilter(filter, samples::encodeRecord(records[i]))) passing.push_back(i);
        }
        EXPECT_EQ(passing, c.passing);
    }
}

// A pattern on a field as the record holds it, what follows the NUL included (the rest of the field
// 0xEE), against fnmatch on the field's text: the codes before the first NUL, all seven where it
// has none. Patterns of literals alone, longer or shorter than the text or the field, and with a
// literal start, are matched without a search.
TEST(MessageFilters, APatternTakesTheFieldsTextUpToItsNul) {
    const std::vector<std::string> patterns{"ALL",     "all",      "AL",  "A",   "",     "ALLALLA",
                                            "ALLALLX", "ALLALLAX", "A*",  "AL?", "ALL*", "*LL",
                                            "a\\LL",   "[a]LL",    "A*L", "*",   "?"};
    // The s suffix keeps the NULs inside these strings; a plain literal would be cut at the first
    // one. "ALL" without a NUL runs on into the 0xEE filler, so the pattern "ALL" does not match
    // it, whereas "ALL\0xy" does match. A NUL in front makes the text empty, which only "" and "*"
    // match.
    const std::vector<std::string> fields{"ALL\0xy"s, "ALL",     "ALLX",    "AL",
                                          "all\0"s,   "ALLALLA", "ALLALL",  "A\0LL"s,
                                          "\0ALL"s,   "\xEE",    "aLlALla", "A"};
    for (const std::string& field : fields) {
        RecordBuffer bytes = samples::encodeRecord(samples::message('B', 'N'));
        const FieldPlace place = recordPlace::recipient;
        const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(place.offset);
        std::fill_n(start, place.width, '\xEE');
        std::copy(field.begin(), field.end(), start);
        // The search stops at the field's width, so a field without a NUL gives all seven codes
        // and never runs on into the next field's bytes.
        const std::string text(start, std::find(start, start + place.width, '\0'));
        for (const std::string& pattern : patterns) {
            const bool expected = ::fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
            EXPECT_EQ(passesFilter(filterOf({{FilterField::to, pattern}}), bytes), expected)
                << "pattern '" << pattern << "', field '" << field << "'";
        }
    }
}

TEST(MessageFilters, RefuseBadValues) {
    using enum FilterField;
    struct Case {
        FilterField field;
        std::string value;
        std::string problem;
    };
    // An out-of-range number is quoted as typed even at twenty digits, more than 64 bits can hold,
    // and in a range the message names the offending end after the whole value. Control codes are
    // shown as escapes, as in '\x1B'. Bad dates and patterns give the same messages as readDate
    // and readPattern.
    const std::vector<Case> cases{
        {type, "", "an empty list of letters"},
        {status, "", "an empty list of letters"},
        {number, "9-3", "'9-3' runs backwards: 9 is more than 3"},
        {number, "-", "wants N, N-M, N- or -M (whole numbers), not '-'"},
        {number, "", "wants N, N-M, N- or -M (whole numbers), not ''"},
        {number, "1-2-3", "wants N, N-M, N- or -M (whole numbers), not '1-2-3'"},
        {number, "x7", "wants N, N-M, N- or -M (whole numbers), not 'x7'"},
        {number, "99999999999999999999",
         "'99999999999999999999': 99999999999999999999 is more than any message number "
         "(2147483647)"},
        {number, "5-2147483648",
         "'5-2147483648': 2147483648 is more than any message number "
         "(2147483647)"},
        {number, "x\x1b", "wants N, N-M, N- or -M (whole numbers), not 'x\\x1B'"},
        {since, "2026-02-30", "no such date: '2026-02-30'"},
        {title, "[abc", "the '[' at character 1 is never closed by ']'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        MessageFilter filter;
        EXPECT_EQ(addFilter(filter, c.field, c.value), c.problem);
    }
}

// A date range is taken whole once every filter is read: one that ends before it starts is
// refused, one of a single day or second is not.
TEST(MessageFilters, ADateRangeMayNotRunBackwards) {
    // The start of the since span is set against the end of the until span, so the same day on
    // both sides leaves a whole day open. In the case with four values, 3 December is the earliest
    // start and 2 December the latest end, which is still backwards. A since with no until has
    // nothing to conflict with.
    const struct {
        std::vector<std::pair<FilterField, std::string>> given;
        std::string problem;
    } cases[] = {
        {{{FilterField::since, "2026-12-01"}, {FilterField::until, "2026-12-01"}}, ""},
        {{{FilterField::until, "2026-12-24T12:00:00"}, {FilterField::since, "2026-12-24T12:00:00"}},
         ""},
        {{{FilterField::since, "2026-12-02"}, {FilterField::until, "2026-12-01"}},
         "options '--since' and '--until' run backwards: '2026-12-02' is after '2026-12-01'"},
        // Given again, the earliest start and the latest end count.
        {{{FilterField::since, "2026-12-05"},
          {FilterField::since, "2026-12-03"},
          {FilterField::until, "2026-12-01"},
          {FilterField::until, "2026-12-02"}},
         "options '--since' and '--until' run backwards: '2026-12-03' is after '2026-12-02'"},
        {{{FilterField::since, "2026-12-05"}}, ""},
    };
    for (const auto& c : cases) {
        MessageFilter filter;
        // Each value must be accepted on its own first, so that a problem found below can come
        // only from the values taken together.
        for (const auto& [field, value] : c.given) ASSERT_EQ(addFilter(filter, field, value), "");
        EXPECT_EQ(filtersTogether(filter), c.problem);
    }
}

}  // namespace
}  // namespace vesk
