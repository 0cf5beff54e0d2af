#include "terminal/key_decoder.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "model/cp437.hpp"
#include "terminal/console.hpp"

namespace vesk {

namespace {

// A "sequence" longer than this is not one a terminal sends for a key; it is dropped.
constexpr std::size_t longestSequence = 32;
// A terminal's answer in a control string (its default colours, "ESC ] 11 ; rgb:0/0/0 ESC \\")
// is longer than a key's sequence; past this it is not one either.
constexpr std::size_t longestString = 256;
// An X10 mouse report: ESC [ M and three raw bytes that may be anything.
constexpr std::size_t mouseReportBytes = 3;

struct Step {
    bool complete = false;   // false: the bytes so far begin a longer sequence
    std::size_t length = 0;  // the bytes this step uses up
    std::string key;         // empty when the bytes name no key
};

Step incomplete() {
    return Step{};
}
Step dropped(std::size_t length) {
    return Step{true, length, {}};
}
Step decoded(std::size_t length, std::string key) {
    return Step{true, length, std::move(key)};
}

// The parts of a control sequence after its introducer, as ECMA-48 lays them out.
struct Sequence {
    enum class Shape { incomplete, broken, complete } shape = Shape::incomplete;
    std::size_t end = 0;  // the index after the final byte, or of the byte that broke it off
    std::string_view parameters;
    bool intermediates = false;
    char final = 0;
};

struct LetterKey {
    char final;
    int scanCode;
};

// Cursor keys and F1 to F4 in both the CSI and the SS3 forms, with or without modifiers.
constexpr std::array letterKeys{
    LetterKey{'A', scanCode::up},   LetterKey{'B', scanCode::down}, LetterKey{'C', scanCode::right},
    LetterKey{'D', scanCode::left}, LetterKey{'H', scanCode::home}, LetterKey{'F', scanCode::end},
    LetterKey{'P', scanCode::f1},   LetterKey{'Q', scanCode::f2},   LetterKey{'R', scanCode::f3},
    LetterKey{'S', scanCode::f4},
};

// The Linux console's ESC [ [ A to E.
constexpr std::array linuxKeys{
    LetterKey{'A', scanCode::f1}, LetterKey{'B', scanCode::f2}, LetterKey{'C', scanCode::f3},
    LetterKey{'D', scanCode::f4}, LetterKey{'E', scanCode::f5},
};

struct NumberKey {
    int number;
    int scanCode;
};

// ESC [ n ~, the VT220 numbering that xterm, rxvt, tmux and the Linux console share.
constexpr std::array tildeKeys{
    NumberKey{1, scanCode::home}, NumberKey{2, scanCode::insert}, NumberKey{3, scanCode::del},
    NumberKey{4, scanCode::end},  NumberKey{5, scanCode::pageUp}, NumberKey{6, scanCode::pageDown},
    NumberKey{7, scanCode::home}, NumberKey{8, scanCode::end},    NumberKey{11, scanCode::f1},
    NumberKey{12, scanCode::f2},  NumberKey{13, scanCode::f3},    NumberKey{14, scanCode::f4},
    NumberKey{15, scanCode::f5},  NumberKey{17, scanCode::f6},    NumberKey{18, scanCode::f7},
    NumberKey{19, scanCode::f8},  NumberKey{20, scanCode::f9},    NumberKey{21, scanCode::f10},
    NumberKey{23, scanCode::f11}, NumberKey{24, scanCode::f12},
};

bool isParameter(char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool isIntermediate(char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool isFinal(char c) {
    return c >= 0x40 && c <= 0x7E;
}

std::string ordinaryKey(char byte) {
    switch (byte) {
        case '\n':
            return "\r";
        case '\x7f':
            return "\b";
        default:
            return std::string(1, byte);
    }
}

// The numbers of a key's parameters: its number (VT220 forms) and its modifier (xterm's 2 to 16 for
// Shift, Alt, Ctrl and their mixes, 1 for none), each 0 when absent.
struct KeyParameters {
    bool valid = true;  // false: not a key's (a private marker like '<' or '?', as in reports)
    int number = 0;
    int modifier = 0;
};

KeyParameters keyParameters(std::string_view parameters) {
    KeyParameters result;
    int* field = &result.number;
    for (char c : parameters) {
        if (c == ';' && field == &result.number) {
            field = &result.modifier;
        } else if (c >= '0' && c <= '9') {
            if (*field < 1000) *field = *field * 10 + (c - '0');
        } else {
            result.valid = false;
        }
    }
    return result;
}

template <std::size_t size>
std::string letterKey(const std::array<LetterKey, size>& table, char final) {
    for (const LetterKey& entry : table) {
        if (entry.final == final) return extendedKey(entry.scanCode);
    }
    return {};
}

std::string tildeKey(int number) {
    for (const NumberKey& entry : tildeKeys) {
        if (entry.number == number) return extendedKey(entry.scanCode);
    }
    return {};
}

std::string sequenceKey(const Sequence& sequence) {
    const KeyParameters key = keyParameters(sequence.parameters);
    if (sequence.intermediates || !key.valid || key.modifier > 1) return {};
    if (sequence.final == '~') return tildeKey(key.number);
    // A key's letter form carries no number but 1 (before its modifier); with another number it is
    // a report, such as the cursor position "ESC [ 12;40 R", or a modified key in the older SS3
    // form "ESC O 5 C", not a plain key.
    return key.number <= 1 ? letterKey(letterKeys, sequence.final) : std::string{};
}

Sequence scanSequence(std::string_view bytes, std::size_t start) {
    Sequence sequence;
    std::size_t i = start;
    while (i < bytes.size() && isParameter(bytes[i])) ++i;
    sequence.parameters = bytes.substr(start, i - start);
    const std::size_t intermediatesStart = i;
    while (i < bytes.size() && isIntermediate(bytes[i])) ++i;
    sequence.intermediates = i > intermediatesStart;
    sequence.end = i;
    // rxvt ends a shifted editing or function key with '$' (ESC [ 7 $), which ECMA-48 would read
    // as an intermediate byte still waiting for its final.
    if (i > intermediatesStart && bytes[intermediatesStart] == '$') {
        sequence.shape = Sequence::Shape::complete;
        sequence.final = '$';
        sequence.end = intermediatesStart + 1;
        return sequence;
    }
    if (i == bytes.size()) return sequence;
    if (!isFinal(bytes[i])) {
        sequence.shape = Sequence::Shape::broken;
        return sequence;
    }
    sequence.shape = Sequence::Shape::complete;
    sequence.final = bytes[i];
    sequence.end = i + 1;
    return sequence;
}

// Bytes that may still grow into a sequence: wait for them, unless nothing more will come.
Step unfinished(std::string_view bytes, bool idle) {
    return idle || bytes.size() >= longestSequence ? dropped(bytes.size()) : incomplete();
}

bool isMouseReport(const Sequence& sequence) {
    return sequence.final == 'M' && sequence.parameters.empty() && !sequence.intermediates;
}

// After ESC [ or ESC O. A sequence broken off by a byte that cannot be part of it is dropped up to
// that byte, which then starts afresh.
Step controlSequence(std::string_view bytes, bool idle, bool mouseReports) {
    const Sequence sequence = scanSequence(bytes, 2);
    switch (sequence.shape) {
        case Sequence::Shape::incomplete:
            return unfinished(bytes, idle);
        case Sequence::Shape::broken:
            return dropped(sequence.end);
        case Sequence::Shape::complete:
            break;
    }
    if (mouseReports && isMouseReport(sequence)) {
        const std::size_t end = sequence.end + mouseReportBytes;
        return end <= bytes.size() ? dropped(end) : unfinished(bytes, idle);
    }
    return decoded(sequence.end, sequenceKey(sequence));
}

// After ESC ]: an operating system command, which a terminal sends only to answer a query, up to
// its BEL or ESC \\, dropped whole.
Step controlString(std::string_view bytes, bool idle) {
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        if (bytes[i] == '\a') return dropped(i + 1);
        if (bytes[i] == escapeKey && i + 1 < bytes.size() && bytes[i + 1] == '\\') {
            return dropped(i + 2);
        }
    }
    return idle || bytes.size() >= longestString ? dropped(bytes.size()) : incomplete();
}

Step linuxFunctionKey(std::string_view bytes, bool idle) {
    if (bytes.size() < 4) return unfinished(bytes, idle);
    if (!isFinal(bytes[3])) return dropped(3);
    return decoded(4, letterKey(linuxKeys, bytes[3]));
}

Step escapeSequence(std::string_view bytes, bool idle);

// ESC ESC: rxvt's Alt before a cursor or function key, or the ESC key pressed twice.
Step altSequence(std::string_view bytes, bool idle) {
    if (bytes.size() == 2) return idle ? decoded(1, std::string(1, escapeKey)) : incomplete();
    if (bytes[2] != '[' && bytes[2] != 'O') return decoded(1, std::string(1, escapeKey));
    const Step inner = escapeSequence(bytes.substr(1), idle);
    return inner.complete ? dropped(1 + inner.length) : inner;
}

Step escapeSequence(std::string_view bytes, bool idle) {
    if (bytes.size() == 1) return idle ? decoded(1, std::string(1, escapeKey)) : incomplete();
    switch (bytes[1]) {
        case '[':
            if (bytes.size() == 2) return unfinished(bytes, idle);
            if (bytes[2] == '[') return linuxFunctionKey(bytes, idle);
            return controlSequence(bytes, idle, true);
        case 'O':
            return controlSequence(bytes, idle, false);
        case ']':
            return controlString(bytes, idle);
        case escapeKey:
            return altSequence(bytes, idle);
        default:
            // Alt with an ordinary key, which the program does not use.
            return dropped(2);
    }
}

// A character typed in UTF-8: a whole sequence is one key, or none; a broken one is dropped up to
// the byte that broke it, which then starts afresh.
Step typedCharacter(std::string_view bytes, bool idle) {
    const std::size_t length = utf8SequenceLength(bytes.front());
    if (length == 0) return dropped(1);
    for (std::size_t i = 1; i < length; ++i) {
        if (i == bytes.size()) return idle ? dropped(i) : incomplete();
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return dropped(i);
    }
    const std::optional<std::uint8_t> code = cp437CodeOf(bytes.substr(0, length));
    if (!code) return dropped(length);
    return decoded(length, std::string(1, static_cast<char>(*code)));
}

Step decodeOne(std::string_view bytes, bool idle, bool utf8) {
    if (bytes.front() == escapeKey) return escapeSequence(bytes, idle);
    if (utf8 && static_cast<unsigned char>(bytes.front()) >= 0x80) {
        return typedCharacter(bytes, idle);
    }
    return decoded(1, ordinaryKey(bytes.front()));
}

void decodePending(KeyDecoder& decoder, bool idle) {
    const std::string_view bytes = decoder.pending;
    std::size_t used = 0;
    while (used < bytes.size()) {
        Step step = decodeOne(bytes.substr(used), idle, decoder.utf8);
        if (!step.complete) break;
        if (!step.key.empty()) decoder.keys.push_back(std::move(step.key));
        used += step.length;
    }
    decoder.pending.erase(0, used);
}

}  // namespace

void feedBytes(KeyDecoder& decoder, std::string_view bytes) {
    decoder.pending.append(bytes);
    decodePending(decoder, false);
}

bool awaitingMore(const KeyDecoder& decoder) {
    return !decoder.pending.empty();
}

void expirePending(KeyDecoder& decoder) {
    decodePending(decoder, true);
}

std::chrono::milliseconds escapeDelayFrom(const char* setting) {
    if (setting == nullptr) return escapeDelay;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(setting, &end, 0);
    const bool number = end != setting && *end == '\0' && errno == 0;
    if (!number || value < 0 || value > std::numeric_limits<int>::max()) return escapeDelay;
    return std::chrono::milliseconds{value};
}

std::string takeKey(KeyDecoder& decoder) {
    if (decoder.keys.empty()) return {};
    std::string key = std::move(decoder.keys.front());
    decoder.keys.pop_front();
    return key;
}

}  // namespace vesk
