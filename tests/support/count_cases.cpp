/*
 * Supplies a table of message records, each with the counters it should raise, and derives from
 * that table both the list of records and the expected totals. A new case therefore needs just a
 * row here. The counters are named by member pointers, so a test failure can be traced to a row
 * without repeating the counting rule.
 */
#include "count_cases.hpp"

#include <string>

#include "sample_records.hpp"

namespace vesk {

// GoogleTest finds this through the type's namespace, so it must stay in vesk for failures to
// print the figures.
void PrintTo(const AnalysisCounters& c, std::ostream* out) {
    *out << "{B " << c.typeB << ", P " << c.typeP << ", size " << c.totalSize << ", $ "
         << c.statusDollar << ", F " << c.statusF << ", X " << c.statusX << ", Y " << c.statusY
         << ", A " << c.statusA << ", K " << c.statusK << ", EU " << c.atEu << ", WW " << c.atWw
         << "}";
}

namespace testing {

using namespace std::string_literals;

namespace {

MessageRecord addressedTo(MessageRecord record, const std::string& atBbs) {
    // Sets the whole 41-byte field, so that bytes after a NUL can be given as well.
    record.atBbs = samples::field<41>(atBbs);
    return record;
}

}  // namespace

std::vector<CountCase> countCases() {
    using samples::message;
    using A = AnalysisCounters;
    // The text must match exactly up to the first NUL: "EU", NUL, "WW.EU" counts as EU, while "EU
    // " and "eu" do not. "EU" with 39 more letters fills all 41 bytes and leaves no NUL.
    return {
        {"bulletin, to WW",
         message('B', '$', "ALL", "WW", 1200),
         {&A::typeB, &A::statusDollar, &A::atWw}},
        {"personal, to EU",
         message('P', 'F', "N0ABC", "EU", 300),
         {&A::typeP, &A::statusF, &A::atEu}},
        {"other type, status X", message('T', 'X', "ALL", "ITA", 10), {&A::statusX}},
        {"status Y, to EUR", message('B', 'Y', "ALL", "EUR", 77), {&A::typeB, &A::statusY}},
        {"status A, to eu", message('B', 'A', "ALL", "eu", 5), {&A::typeB, &A::statusA}},
        {"status K, to 'EU '", message('P', 'K', "ALL", "EU ", 9), {&A::typeP, &A::statusK}},
        {"to E", message('B', 'N', "ALL", "E", 3), {&A::typeB}},
        {"status X, to WWX", message('B', 'X', "ALL", "WWX", 12), {&A::typeB, &A::statusX}},
        {"to 'WW '", message('P', 'N', "ALL", "WW ", 6), {&A::typeP}},
        {"to W", message('P', 'N', "ALL", "W", 2), {&A::typeP}},
        {"lower-case b", message('b', '$', "ALL", "WW", 40), {&A::statusDollar, &A::atWw}},
        {"lower-case status f, negative size", message('P', 'f', "ALL", "ww", -500), {&A::typeP}},
        {"EU, NUL, leftovers", addressedTo(message('B', 'N'), "EU\0WW.EU"s), {&A::typeB, &A::atEu}},
        {"WW, NUL, leftovers", addressedTo(message('Z', 'Q'), "WW\0\0EU"s), {&A::atWw}},
        {"no NUL in the field",
         addressedTo(message('B', 'F'), "EU" + std::string(39, 'U')),
         {&A::typeB, &A::statusF}},
        {"empty @ BBS", message('P', 'Y', "ALL", "", 8), {&A::typeP, &A::statusY}},
        {"all NUL", MessageRecord{}, {}},
    };
}

AnalysisCounters expectedCounters(const std::vector<CountCase>& cases) {
    AnalysisCounters expected{};
    for (const CountCase& c : cases) {
        for (Counter counter : c.counted) expected.*counter += 1;
        // Sizes are added as floats in the order of the cases, and a negative size such as -500
        // lowers the total.
        expected.totalSize += static_cast<float>(c.record.size);
    }
    return expected;
}

std::vector<MessageRecord> recordsOf(const std::vector<CountCase>& cases) {
    std::vector<MessageRecord> records;
    for (const CountCase& c : cases) records.push_back(c.record);
    return records;
}

}  // namespace testing
}  // namespace vesk
