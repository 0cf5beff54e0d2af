/*
 * Asks the terminal for its background colour and sorts what comes back. askDefaultBackground
 * writes the query, then gathers input until the answer is complete, the patience runs out or the
 * input ends. After each read, readBackgroundAnswer parses everything gathered so far from the
 * beginning, because an answer may arrive split over several reads. It takes out control strings
 * and device attributes answers and keeps all other bytes, such as keys typed meanwhile, in
 * `rest`.
 */
#include "terminal/background_query.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "system/file_handle.hpp"

namespace vesk {

namespace {

constexpr std::string_view backgroundAnswerStart{"\x1b]11;"};
constexpr std::string_view stringStart{"\x1b]"};
constexpr std::string_view stringEnd{"\x1b\\"};
constexpr char bell = '\a';
constexpr std::string_view attributesStart{"\x1b[?"};
constexpr std::size_t largestComponent = 4;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One component of a colour up to its slash or the end: whether it is well formed, and zero.
struct Component {
    bool valid = false;
    bool zero = true;
    std::size_t end = 0;
};

// Reads hex digits from `start` and stops at the first other character, which the caller must
// check. "00/" is valid and zero with its end at the slash; "/" has no digit and "00000" has five,
// so both are invalid.
Component componentAt(std::string_view text, std::size_t start) {
    Component component;
    std::size_t i = start;
    for (; i < text.size() && isHexDigit(text[i]); ++i) {
        if (text[i] != '0') component.zero = false;
    }
    const std::size_t digits = i - start;
    component.valid = digits >= 1 && digits <= largestComponent;
    component.end = i;
    return component;
}

// The end of the control string that starts at `start` (after its terminator), or npos while it is
// not yet complete.
std::size_t stringEndAt(std::string_view bytes, std::size_t start, std::size_t& bodyEnd) {
    for (std::size_t i = start + stringStart.size(); i < bytes.size(); ++i) {
        if (bytes[i] == bell) {
            bodyEnd = i;
            return i + 1;
        }
        // Near the end of the bytes compare sees a shorter piece, which is unequal, so a lone ESC
        // at the end does not count as a terminator.
        if (bytes.compare(i, stringEnd.size(), stringEnd) == 0) {
            bodyEnd = i;
            return i + stringEnd.size();
        }
    }
    return std::string_view::npos;
}

// The end of a device attributes answer ("ESC [ ? 1 ; 2 c") at `start`, or npos when there is
// none there.
std::size_t attributesEndAt(std::string_view bytes, std::size_t start) {
    // npos covers both an answer cut short and another sequence with the same start: "ESC [ ? 2 5
    // h" stops at the h and is not taken.
    std::size_t i = start + attributesStart.size();
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
    return i < bytes.size() && bytes[i] == 'c' ? i + 1 : std::string_view::npos;
}

// The prefix left after the string start is "11;". A control string with any other body changes
// nothing here, and its bytes are still dropped by the caller.
void noteString(std::string_view body, BackgroundAnswer& answer) {
    const std::string_view prefix = backgroundAnswerStart.substr(stringStart.size());
    if (body.starts_with(prefix)) answer.background = backgroundOf(body.substr(prefix.size()));
}

}  // namespace

// Black only when all three components are zero, whatever their number of digits:
// "rgb:0000/0000/0000" and "rgb:0/0/0" are black, "rgb:00/00/01" is other. Two components, a
// fourth, or trailing text give unknown.
DefaultBackground backgroundOf(std::string_view colourSpecification) {
    constexpr std::string_view scheme{"rgb:"};
    if (!colourSpecification.starts_with(scheme)) return DefaultBackground::unknown;
    bool black = true;
    std::size_t at = scheme.size();
    for (int part = 0; part < 3; ++part) {
        const Component component = componentAt(colourSpecification, at);
        if (!component.valid) return DefaultBackground::unknown;
        black = black && component.zero;
        const bool last = part == 2;
        const bool separated =
            component.end < colourSpecification.size() && colourSpecification[component.end] == '/';
        // The last component must reach the end of the text; the first two must stop at a slash,
        // which the step below skips.
        if (last ? component.end != colourSpecification.size() : !separated) {
            return DefaultBackground::unknown;
        }
        at = component.end + 1;
    }
    return black ? DefaultBackground::black : DefaultBackground::other;
}

BackgroundAnswer readBackgroundAnswer(std::string_view bytes) {
    BackgroundAnswer answer;
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes.compare(i, stringStart.size(), stringStart) == 0) {
            std::size_t bodyEnd = 0;
            const std::size_t end = stringEndAt(bytes, i, bodyEnd);
            // A string without its terminator yet falls through, and its bytes go to `rest` one by
            // one. Nothing is lost, as the next call parses them again with what has arrived
            // since.
            if (end != std::string_view::npos) {
                noteString(bytes.substr(i + stringStart.size(), bodyEnd - i - stringStart.size()),
                           answer);
                i = end;
                continue;
            }
        }
        if (bytes.compare(i, attributesStart.size(), attributesStart) == 0) {
            const std::size_t end = attributesEndAt(bytes, i);
            if (end != std::string_view::npos) {
                // Only the attributes answer marks the end, so a terminal that sends it without a
                // colour is not waited for any longer, and the background keeps its initial value.
                answer.complete = true;
                i = end;
                continue;
            }
        }
        answer.rest += bytes[i];
        ++i;
    }
    return answer;
}

namespace {

// Whatever came within the time left, appended to `bytes`; false once nothing more can come.
bool readWithin(int input, std::chrono::milliseconds timeLeft, std::string& bytes) {
    pollfd wanted{input, POLLIN, 0};
    const int ready = ::poll(&wanted, 1, static_cast<int>(timeLeft.count()));
    // An interrupted wait counts as more to come: the caller works out the time left and polls
    // again.
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;
    std::array<char, 256> buffer{};
    const ssize_t got = ::read(input, buffer.data(), buffer.size());
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
    return true;
}

}  // namespace

BackgroundAnswer askDefaultBackground(int input, int output, std::chrono::milliseconds patience) {
    if (!writeAll(output, backgroundQuery)) return {};
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string bytes;
    for (;;) {
        // Rounded up, so that a remainder of 0.4 ms polls for 1 ms instead of being cut to 0 and
        // ending the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readWithin(input, left, bytes)) break;
        if (readBackgroundAnswer(bytes).complete) break;
    }
    // Also reached when time runs out, so a colour that came without the attributes answer still
    // counts, and an unfinished sequence is returned in `rest`.
    return readBackgroundAnswer(bytes);
}

}  // namespace vesk
