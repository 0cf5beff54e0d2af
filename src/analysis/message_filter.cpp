/*
 * Turns the option values a user typed into a filter, then tests raw directory records against it.
 * addFilter reads one value at a time into the shared MessageFilter: values for the same field
 * widen what passes, different fields narrow it. filtersTogether checks the two date bounds
 * against each other, so it belongs after the last addFilter. passesFilter then runs once a record
 * and just reads the filter, which lets several threads use one. Readers report failure as a text
 * for the user, and an empty text means the value was taken.
 */
#include "analysis/message_filter.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

#include "analysis/letter_case.hpp"
#include "model/cp437.hpp"

namespace vesk {

namespace {

// What the user typed, between quotes, with nothing in it that could act on the terminal.
std::string quoted(std::string_view text) {
    return std::string("'").append(shownAsTyped(text)).append("'");
}

// ---- Texts given in UTF-8.

struct Codes {
    std::string codes;
    // Empty when the whole text was converted. Otherwise `codes` holds just what came before the
    // bad character, so callers look here first.
    std::string problem;
};

// Makes one byte of each UTF-8 character, so that later steps can count, index and compare single
// codes just as the record holds them.
Codes codesOf(std::string_view text) {
    Codes result;
    while (!text.empty()) {
        std::size_t length = utf8SequenceLength(text.front());
        // A length of 0 would keep the loop from advancing, and a sequence cut off by the end of
        // the text would run past it. Both are taken as a single byte instead.
        if (length == 0 || length > text.size()) length = 1;
        const std::string_view character = text.substr(0, length);
        const std::optional<std::uint8_t> code = cp437CodeOf(character);
        if (!code) {
            result.problem = quoted(character) + " is no character of code page 437";
            return result;
        }
        result.codes += static_cast<char>(*code);
        text.remove_prefix(length);
    }
    return result;
}

// ---- Patterns.

struct CharacterClass {
    std::string_view name;
    // Takes the code as an int from 0 to 255, so the upper half of the code page is never negative
    // here.
    bool (*holds)(int);
};

bool inRange(int code, int low, int high) {
    return code >= low && code <= high;
}

// The classes of the C locale, over ASCII only: no other code of code page 437 is a letter or a
// digit to them.
constexpr std::array<CharacterClass, 12> characterClasses{{
    {"alpha", [](int c) { return inRange(c, 'a', 'z') || inRange(c, 'A', 'Z'); }},
    {"digit", [](int c) { return inRange(c, '0', '9'); }},
    {"alnum",
     [](int c) { return inRange(c, 'a', 'z') || inRange(c, 'A', 'Z') || inRange(c, '0', '9'); }},
    {"upper", [](int c) { return inRange(c, 'A', 'Z'); }},
    {"lower", [](int c) { return inRange(c, 'a', 'z'); }},
    {"space", [](int c) { return c == ' ' || inRange(c, '\t', '\r'); }},
    {"blank", [](int c) { return c == ' ' || c == '\t'; }},
    {"punct",
     [](int c) {
         // The four gaps that ASCII leaves between the blank, the digits, the capitals, the small
         // letters and DEL.
         return inRange(c, '!', '/') || inRange(c, ':', '@') || inRange(c, '[', '`') ||
                inRange(c, '{', '~');
     }},
    {"xdigit",
     [](int c) { return inRange(c, '0', '9') || inRange(c, 'a', 'f') || inRange(c, 'A', 'F'); }},
    {"cntrl", [](int c) { return c < ' ' || c == 127; }},
    {"print", [](int c) { return inRange(c, ' ', '~'); }},
    {"graph", [](int c) { return inRange(c, '!', '~'); }},
}};

// Reads a pattern's codes from the start; each step takes one piece.
struct PatternReader {
    // A view of codes the caller owns: they have to outlive the reader.
    std::string_view codes;
    // The first code not yet read. The steps below move it past what they take.
    std::size_t at = 0;
    TextPattern pattern;
    // Once this is set, the reading loops stop and the pattern is incomplete.
    std::string problem;
};

// Sets are not folded when matched, as literals are, so both cases of a letter must be members:
// "[a-c]" comes to hold A to C as well.
void addLetterCases(CodeSet& set) {
    for (int code = 'a'; code <= 'z'; ++code) {
        const auto upper = static_cast<std::size_t>(otherAsciiCase(static_cast<char>(code)));
        const auto lower = static_cast<std::size_t>(code);
        if (set[lower] || set[upper]) set.set(lower).set(upper);
    }
}

// "[:name:]" inside a set, from its "[": adds the class and moves past it. False when no class
// starts there.
bool readClass(PatternReader& reader, CodeSet& set) {
    const std::string_view rest = reader.codes.substr(reader.at);
    if (!rest.starts_with("[:")) return false;
    // The search starts after "[:" so that the opening colon cannot also be the closing one: in
    // "[[:]" the inner "[" and the ":" are plain members.
    const std::size_t close = rest.find(":]", 2);
    if (close == std::string_view::npos) return false;
    const std::string_view name = rest.substr(2, close - 2);
    for (const CharacterClass& entry : characterClasses) {
        if (entry.name != name) continue;
        for (int code = 0; code < 256; ++code) {
            if (entry.holds(code)) set.set(static_cast<std::size_t>(code));
        }
        // `close` is the place of ":]", two codes long: for "[:digit:]" it is 7, and the reader
        // moves on by 9.
        reader.at += close + 2;
        return true;
    }
    // An unknown name still returns true, so that the "[" is not read again as a plain member. The
    // reader stays where it is, and the problem ends the loop in readSet.
    reader.problem = "no character class " + quoted(rest.substr(0, close + 2));
    return true;
}

// One character of a set, a backslash taking the next as itself.
char setCharacter(PatternReader& reader) {
    // A backslash that is the last code stands for itself, which keeps the read within the codes.
    // The caller makes sure that at least one code is left.
    if (reader.codes[reader.at] == '\\' && reader.at + 1 < reader.codes.size()) reader.at += 1;
    return reader.codes[reader.at++];
}

// Running out of codes ends a set too. readSet tells that case from a real "]" afterwards.
bool atSetEnd(const PatternReader& reader) {
    return reader.at >= reader.codes.size() || reader.codes[reader.at] == ']';
}

// One member of a set: a class, a range or a character.
void readSetMember(PatternReader& reader, CodeSet& set) {
    // The class has to be tried first, since a "[" that starts none is an ordinary member.
    if (readClass(reader, set)) return;
    const auto low = static_cast<unsigned char>(setCharacter(reader));
    // A "-" makes a range only with an upper end after it: "[a-]" holds the letter and the dash.
    const bool range = reader.at + 1 < reader.codes.size() && reader.codes[reader.at] == '-' &&
                       reader.codes[reader.at + 1] != ']';
    if (!range) {
        set.set(low);
        return;
    }
    reader.at += 1;
    // The upper end is read like the lower one, so a backslash can make "]" the end of a range.
    const auto high = static_cast<unsigned char>(setCharacter(reader));
    // The counter is wider than a byte: with an upper end of 255 an unsigned char would wrap to 0
    // and the loop would not end. A range whose low end is above its high end adds nothing.
    for (unsigned code = low; code <= high; ++code) set.set(code);
}

// From a "[" to its "]". A "]" straight after the "[" (or after its "!" or "^") is a member.
void readSet(PatternReader& reader) {
    // Kept for the message, because the reader is at the end of the codes by the time a missing
    // "]" is noticed.
    const std::size_t opening = reader.at;
    reader.at += 1;
    const bool negated = reader.at < reader.codes.size() &&
                         (reader.codes[reader.at] == '!' || reader.codes[reader.at] == '^');
    if (negated) reader.at += 1;
    CodeSet set;
    if (reader.at < reader.codes.size() && reader.codes[reader.at] == ']')
        set.set(']'), ++reader.at;
    while (!atSetEnd(reader) && reader.problem.empty()) readSetMember(reader, set);
    if (!reader.problem.empty()) return;
    if (reader.at >= reader.codes.size()) {
        reader.problem =
            "the '[' at character " + std::to_string(opening + 1) + " is never closed by ']'";
        return;
    }
    reader.at += 1;
    // This must come before the flip. "[!a]" first becomes a and A, then everything else. Flipped
    // first, the set would still hold A, and adding the cases would bring a back, so it would
    // match every code.
    addLetterCases(set);
    if (negated) set.flip();
    // The size before the push is the index the set is about to get, so the piece is added first.
    reader.pattern.pieces.push_back({PatternPiece::Kind::set, 0, reader.pattern.sets.size()});
    reader.pattern.sets.push_back(set);
}

// Needs at least one code left. Each path moves the reader on or sets the problem, which is what
// ends the loop in readPattern.
void readPiece(PatternReader& reader) {
    std::vector<PatternPiece>& pieces = reader.pattern.pieces;
    const char code = reader.codes[reader.at];
    switch (code) {
        case '*':
            reader.at += 1;
            // Two stars in a row match what one does.
            if (pieces.empty() || pieces.back().kind != PatternPiece::Kind::anyRun) {
                pieces.push_back({PatternPiece::Kind::anyRun});
            }
            return;
        case '?':
            reader.at += 1;
            pieces.push_back({PatternPiece::Kind::anyOne});
            return;
        case '[':
            readSet(reader);
            return;
        case '\\':
            if (reader.at + 1 == reader.codes.size()) {
                reader.problem = "a '\\' at the end takes no character";
                return;
            }
            // Steps onto the escaped code, which is then stored as a literal below: "\*" matches a
            // star and is no wildcard.
            reader.at += 1;
            break;
        default:
            break;
    }
    // Stored folded, so that matching has to fold just the record's code.
    pieces.push_back({PatternPiece::Kind::literal, foldAscii(reader.codes[reader.at])});
    reader.at += 1;
}

// A star would fall to the default and pass as one code, so matchesPattern tests for stars before
// it calls this.
bool matchesOne(const TextPattern& pattern, const PatternPiece& piece, char code) {
    switch (piece.kind) {
        case PatternPiece::Kind::literal:
            return foldAscii(code) == piece.code;
        case PatternPiece::Kind::set:
            // Without the cast, codes above 127 would be negative indexes where char is signed.
            return pattern.sets[piece.set][static_cast<unsigned char>(code)];
        default:
            return true;
    }
}

// The field starts with the pattern's leading literals, none of them past the text's end.
bool leadMatches(const TextPattern& pattern, const char* field, std::size_t width) {
    const std::string& lead = pattern.lead;
    // Keeps the loop below inside the field: a lead longer than the field can never match.
    if (lead.size() > width) return false;
    for (std::size_t i = 0; i < lead.size(); ++i) {
        if (field[i] == '\0' || foldAscii(field[i]) != lead[i]) return false;
    }
    return true;
}

// Literals before the first other piece have to stand at the very start of the text, so they make
// a cheap first test. "SYS*" gives the lead of SYS and leaves onlyLead false; "SYSOP" is all lead.
// The pieces stay complete, as matchesPattern starts from the first one.
void takeLead(TextPattern& pattern) {
    for (const PatternPiece& piece : pattern.pieces) {
        if (piece.kind != PatternPiece::Kind::literal) return;
        pattern.lead += piece.code;
    }
    pattern.onlyLead = true;
}

// The field's text: its codes before the first NUL.
std::string_view fieldTextAt(RecordBytes bytes, const FieldPlace& place) {
    const char* start = bytes.data() + place.offset;
    // The search is bounded by the width, because a text that fills its field has no NUL after it.
    const void* nul = std::memchr(start, '\0', place.width);
    const std::size_t length =
        nul == nullptr ? place.width
                       : static_cast<std::size_t>(static_cast<const char*>(nul) - start);
    return {start, length};
}

// ---- Letters, numbers and dates.

std::string readLetters(std::optional<CodeSet>& letters, std::string_view value) {
    const Codes given = codesOf(value);
    if (!given.problem.empty()) return given.problem;
    // An empty list would make a set that no record passes, unlike no set at all, which hasLetter
    // lets through.
    if (given.codes.empty()) return "an empty list of letters";
    // Starts from the letters given before, so "BP" and then "T" accept B, P and T. Case is not
    // folded here: "b" does not accept B.
    CodeSet set = letters.value_or(CodeSet{});
    for (char code : given.codes) set.set(static_cast<unsigned char>(code));
    letters = set;
    return "";
}

// The largest number a message can have: the record holds it in 32 bits.
constexpr std::int64_t largestMessageNumber = std::numeric_limits<std::int32_t>::max();

bool isWhole(std::string_view text) {
    // Refuses signs and blanks as well as an empty text.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A whole number of decimal digits no larger than any message number can be; false when it is
// larger (whole numbers are checked before).
bool readWhole(std::string_view text, std::int64_t& number) {
    // from_chars reports a number too large for 64 bits as an error; one that fits but exceeds
    // 2147483647 fails the last comparison. `number` may already be written when this returns
    // false.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc{} && end == text.data() + text.size() &&
           number <= largestMessageNumber;
}

std::string readNumbers(MessageFilter& filter, std::string_view value) {
    const std::size_t dash = value.find('-');
    const std::string_view low = value.substr(0, dash);
    // Without a dash both ends are the same text, so "5" becomes the range 5 to 5. A second dash
    // stays in `high` and fails isWhole.
    const std::string_view high = dash == std::string_view::npos ? low : value.substr(dash + 1);
    // An empty side is allowed only when the other one is there: "10-" and "-20" pass, an empty
    // value does not.
    const bool lowForm = low.empty() ? dash != std::string_view::npos : isWhole(low);
    const bool highForm = high.empty() ? !low.empty() : isWhole(high);
    if (!lowForm || !highForm || value == "-") {
        return "wants N, N-M, N- or -M (whole numbers), not " + quoted(value);
    }
    NumberRange range;
    const std::pair<std::string_view, std::int64_t*> bounds[]{{low, &range.lowest},
                                                              {high, &range.highest}};
    for (const auto& [text, bound] : bounds) {
        // Both sides have passed isWhole, so a failure here can only mean too large a number. An
        // empty side keeps the bound NumberRange starts with.
        if (!text.empty() && !readWhole(text, *bound)) {
            return quoted(value) + ": " + std::string{text} + " is more than any message number (" +
                   std::to_string(largestMessageNumber) + ")";
        }
    }
    if (range.lowest > range.highest) {
        return quoted(value) + " runs backwards: " + std::string{low} + " is more than " +
               std::string{high};
    }
    // Ranges are collected, not merged; inAnyRange accepts a number that lies in one of them.
    filter.numbers.push_back(range);
    return "";
}

struct DateFields {
    // The time stays zero when the form names a day alone, so the day starts at midnight.
    std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int64_t span = 0;  // the seconds the form names: a day, a minute or one second
};

// The day the fields name on the civil calendar, which the directory's own calendar agrees with
// over all the dates a record can hold; not `ok()` for a day that does not exist.
std::chrono::year_month_day civilDay(const DateFields& date) {
    return std::chrono::year{static_cast<int>(date.year)} /
           std::chrono::month{static_cast<unsigned>(date.month)} /
           std::chrono::day{static_cast<unsigned>(date.day)};
}

// Digits standing where the form puts them: "YYYY-MM-DD", then "THH:MM", then ":SS".
bool readDigits(std::string_view text, std::size_t at, std::size_t count, std::int64_t& value) {
    return at + count <= text.size() && readWhole(text.substr(at, count), value);
}

bool readDateForm(std::string_view text, DateFields& date) {
    // The "Z" is dropped so that the length alone tells the three forms apart: 10, 16 or 19
    // characters. Checking it first also keeps the fixed indexes below inside the text. A zone
    // offset such as "+01:00" fits none of the forms.
    if (text.ends_with('Z') || text.ends_with('z')) text.remove_suffix(1);
    const bool dayForm = text.size() == 10;
    const bool minuteForm = text.size() == 16;
    const bool secondForm = text.size() == 19;
    if (!dayForm && !minuteForm && !secondForm) return false;
    if (text[4] != '-' || text[7] != '-') return false;
    if (!readDigits(text, 0, 4, date.year) || !readDigits(text, 5, 2, date.month) ||
        !readDigits(text, 8, 2, date.day)) {
        return false;
    }
    // The span shrinks as the text proves finer: 86400 seconds for a day, 60 for a minute, 1 for a
    // second.
    date.span = 86400;
    if (dayForm) return true;
    if ((text[10] != 'T' && text[10] != 't') || text[13] != ':') return false;
    if (!readDigits(text, 11, 2, date.hour) || !readDigits(text, 14, 2, date.minute)) return false;
    date.span = 60;
    if (minuteForm) return true;
    date.span = 1;
    return text[16] == ':' && readDigits(text, 17, 2, date.second);
}

bool dateExists(const DateFields& date) {
    // ok() knows the lengths of months and leap years, so 2026-02-30 is refused. So is a leap
    // second written as 60.
    return civilDay(date).ok() && date.hour <= 23 && date.minute <= 59 && date.second <= 59;
}

// Of two bounds on the same side the wider holds whenever the narrower does, so any of them
// holding is the widest holding.
std::string readDateBound(MessageFilter& filter, FilterField field, std::string_view value,
                          bool again) {
    const DateSpan span = readDate(value);
    if (!span.problem.empty()) return span.problem;
    if (field == FilterField::since) {
        // The text must be chosen before the bound changes, as the test compares with the old one.
        // The first value replaces the starting bound instead of being merged with it, since a
        // wider starting bound would win.
        if (!again || span.first < filter.since) filter.sinceText = value;
        filter.since = again ? std::min(filter.since, span.first) : span.first;
    } else {
        if (!again || span.last > filter.until) filter.untilText = value;
        // Uses the last second of the span, so "until 2026-12-01" takes in that whole day.
        filter.until = again ? std::max(filter.until, span.last) : span.last;
    }
    return "";
}

// Indexed by the value of FilterField, so the order here must follow the enumerators of the five
// text fields.
constexpr std::array<FieldPlace, 5> patternPlaces{recordPlace::sender, recordPlace::recipient,
                                                  recordPlace::atBbs, recordPlace::bid,
                                                  recordPlace::title};

std::string readTextFilter(MessageFilter& filter, FilterField field, std::string_view value) {
    PatternReading reading = readPattern(value);
    if (!reading.problem.empty()) return reading.problem;
    const FieldPlace place = patternPlaces[static_cast<std::size_t>(field)];
    // A field has one entry, known by its offset, that gathers its patterns. Two patterns for the
    // sender and one for the title mean: either sender, and that title.
    auto entry =
        std::find_if(filter.patterns.begin(), filter.patterns.end(),
                     [&](const PatternFilter& e) { return e.place.offset == place.offset; });
    // Inserting can move the entries, so the iterator it returns replaces the old one.
    if (entry == filter.patterns.end()) entry = filter.patterns.insert(entry, {place, {}});
    entry->patterns.push_back(std::move(reading.pattern));
    return "";
}

bool hasLetter(const std::optional<CodeSet>& letters, char code) {
    return !letters || (*letters)[static_cast<unsigned char>(code)];
}

bool inAnyRange(const std::vector<NumberRange>& ranges, std::int64_t number) {
    // No ranges means that numbers are not filtered.
    return ranges.empty() || std::any_of(ranges.begin(), ranges.end(), [&](const NumberRange& r) {
               return number >= r.lowest && number <= r.highest;
           });
}

bool matchesField(const TextPattern& pattern, RecordBytes bytes, const FieldPlace& place) {
    const char* field = bytes.data() + place.offset;
    if (!leadMatches(pattern, field, place.width)) return false;
    if (pattern.onlyLead) {
        // With nothing but literals, the text has to end where the lead does, at the field's width
        // or at a NUL: "SYS" fails on "SYSOP" because an O follows. leadMatches has ruled out a
        // longer lead, so the index stays inside the field. An empty pattern matches just an empty
        // field.
        return pattern.lead.size() == place.width || field[pattern.lead.size()] == '\0';
    }
    return matchesPattern(pattern, fieldTextAt(bytes, place));
}

bool matchesAny(const PatternFilter& entry, RecordBytes bytes) {
    return std::any_of(
        entry.patterns.begin(), entry.patterns.end(),
        [&](const TextPattern& pattern) { return matchesField(pattern, bytes, entry.place); });
}

}  // namespace

PatternReading readPattern(std::string_view text) {
    PatternReading reading;
    // Converted before parsing, so that "?" and the members of a set stand for one character each,
    // even those that take several bytes in UTF-8.
    const Codes given = codesOf(text);
    if (!given.problem.empty()) {
        reading.problem = given.problem;
        return reading;
    }
    PatternReader reader;
    // `given` lives to the end of the function, longer than the reader that views it.
    reader.codes = given.codes;
    while (reader.at < reader.codes.size() && reader.problem.empty()) readPiece(reader);
    // Needs the complete list of pieces. After a problem the pattern is partial, and callers must
    // look at the problem before using it.
    takeLead(reader.pattern);
    reading.pattern = std::move(reader.pattern);
    reading.problem = std::move(reader.problem);
    return reading;
}

// A star matches as little as it can and takes one more character each time the rest fails: the
// last star met is the only one that needs to give back, so the match takes no more than the
// pattern's length times the text's.
bool matchesPattern(const TextPattern& pattern, std::string_view codes) {
    const std::vector<PatternPiece>& pieces = pattern.pieces;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    // `star` is the piece index of the last star met, and `starAt` the place in the text where the
    // pieces after it were last tried.
    std::size_t piece = 0, at = 0, star = none, starAt = 0;
    while (at < codes.size()) {
        if (piece < pieces.size() && pieces[piece].kind == PatternPiece::Kind::anyRun) {
            star = piece++;
            starAt = at;
        } else if (piece < pieces.size() && matchesOne(pattern, pieces[piece], codes[at])) {
            ++piece;
            ++at;
        } else if (star != none) {
            // Gives the star one more code and tries the rest again. For "a*bc" on "abbc", c fails
            // at index 2, so b is tried again from there and the match succeeds.
            piece = star + 1;
            at = ++starAt;
        } else {
            return false;
        }
    }
    while (piece < pieces.size() && pieces[piece].kind == PatternPiece::Kind::anyRun) ++piece;
    // Stars left over match nothing and were passed above; another piece left over means the text
    // was too short.
    return piece == pieces.size();
}

DateSpan readDate(std::string_view text) {
    DateSpan span;
    DateFields date;
    if (!readDateForm(text, date)) {
        span.problem =
            "wants a date in ISO 8601 such as 2026-12-01 or 2026-12-24T12:00, not " + quoted(text);
        return span;
    }
    if (!dateExists(date)) {
        span.problem = "no such date: " + quoted(text);
        return span;
    }
    // The conversion relies on the check above: the day must exist to have a defined count.
    const std::chrono::sys_days day{civilDay(date)};
    // Seconds since the start of 1970, counted in 64 bits: 1970-01-02T00:01 gives 86460.
    span.first = std::int64_t{day.time_since_epoch().count()} * 86400 + date.hour * 3600 +
                 date.minute * 60 + date.second;
    // Both ends are included, so that minute ends at 86519.
    span.last = span.first + date.span - 1;
    return span;
}

std::string addFilter(MessageFilter& filter, FilterField field, std::string_view value) {
    const auto index = static_cast<std::size_t>(field);
    // Read before the bit is set, or the first date would be taken for a repeated one.
    const bool again = filter.given[index];
    filter.given.set(index);
    switch (field) {
        case FilterField::type:
            return readLetters(filter.types, value);
        case FilterField::status:
            return readLetters(filter.statuses, value);
        case FilterField::number:
            return readNumbers(filter, value);
        case FilterField::since:
        case FilterField::until:
            return readDateBound(filter, field, value, again);
        default:
            return readTextFilter(filter, field, value);
    }
}

std::string filtersTogether(const MessageFilter& filter) {
    // Checked apart from addFilter because the options can come in either order and a repeated one
    // can still widen its bound. Equal bounds are allowed and leave a single second.
    if (filter.since <= filter.until) return "";
    return "options '--since' and '--until' run backwards: " + quoted(filter.sinceText) +
           " is after " + quoted(filter.untilText);
}

bool anyFilter(const MessageFilter& filter) {
    // passListLines asks this once; when it is false, unfiltered blocks go to the sink as whole
    // runs, with no test for each record.
    return filter.given.any();
}

// The fields of one byte and of four bytes first: most records fail on them, and a pattern is
// tried only on what passed them.
bool passesFilter(const MessageFilter& filter, RecordBytes bytes) {
    if (!hasLetter(filter.types, bytes[recordPlace::type.offset])) return false;
    if (!hasLetter(filter.statuses, bytes[recordPlace::status.offset])) return false;
    if (!inAnyRange(filter.numbers, int32At(bytes, recordPlace::number))) return false;
    // Widened to 64 bits because a bound the user typed, such as one in the year 9999, can lie
    // beyond what the record's 32 bits hold.
    const std::int64_t date = int32At(bytes, recordPlace::date);
    if (date < filter.since || date > filter.until) return false;
    for (const PatternFilter& entry : filter.patterns) {
        // Entries are for different fields, so one that fails rejects the record, while within an
        // entry one matching pattern is enough.
        if (!matchesAny(entry, bytes)) return false;
    }
    return true;
}

}  // namespace vesk
