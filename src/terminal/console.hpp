// The one interface between the program and the outside: showing the screen model, the keyboard,
// the tone and the clock. CursesConsole drives a real terminal; HeadlessConsole serves tests and
// benchmarks.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "model/text_screen.hpp"

namespace vesk {

// Thrown by a console whose input has run out for good and that was told to stop the run there
// (a test's key script): the run is abandoned where it stands, not ended as a program ends.
struct InputEnded {};

class Console {
  public:
    virtual ~Console() = default;

    // The model has changed. A console may defer drawing until the next flush, so that the steps
    // of one change are never seen one by one; it draws a long pass that presents again and again
    // every so often, so that its progress shows.
    virtual void present(const TextScreen& screen) = 0;
    // Draw whatever present has deferred, now.
    virtual void flush(const TextScreen& screen) = 0;
    // The next key text, or the empty text at once when no key is waiting.
    virtual std::string pollKey() = 0;
    // Blocks until a key is pressed and returns its key text (never empty). Callers flush first.
    virtual std::string waitKey() = 0;
    // Waits at most timeLeft for a key and returns it, or the empty text when none came in time;
    // timeLeft keeps the part of the wait that a key cut short. Callers flush first.
    virtual std::string waitKeyWithin(std::chrono::milliseconds& timeLeft) = 0;
    // Blocks until a key is pressed or `descriptor` (-1 for none) has something to read, for at
    // most `limit` (negative: without end). The key text, or the empty text when the descriptor
    // woke the wait or the time ran out. Callers flush first.
    virtual std::string waitKeyOrSignal(int descriptor, std::chrono::milliseconds limit) = 0;
    // The rows of the terminal that shows the screen: 24 shows one row of the model less.
    virtual int shownRows() const = 0;
    // Starts a tone and returns while it sounds.
    virtual void tone(int frequency, float ticks) = 0;
    // Lets time pass, for the paced effects of the exit screen.
    virtual void pause(std::chrono::milliseconds duration) = 0;
    // Something other than the program may have written to the terminal (a command has run): the
    // next frame draws all of it again.
    virtual void redrawAll() = 0;
    // Hands the terminal back to the system before the program ends; the next frame takes it
    // again.
    virtual void release() = 0;
};

// A key text: 0, 1 or 2 characters. Extended keys are NUL followed by the scan code.
inline constexpr char escapeKey = 27;
inline bool isEscapeKey(std::string_view keyText) {
    return keyText.size() == 1 && keyText[0] == escapeKey;
}
// Enter and Backspace, as the key decoder gives them whatever the terminal sends.
inline constexpr std::string_view enterKey{"\r"};
inline constexpr std::string_view backspaceKey{"\b"};
inline std::string extendedKey(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

namespace scanCode {
inline constexpr int f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65, f8 = 66,
                     f9 = 67, f10 = 68, f11 = 133, f12 = 134;
inline constexpr int home = 71, up = 72, pageUp = 73, left = 75, right = 77, end = 79, down = 80,
                     pageDown = 81, insert = 82, del = 83;
}  // namespace scanCode

}  // namespace vesk
