// A console without a terminal, for the tests, the fuzzers, the benchmarks and the pictures: keys
// come from a script, every screen the program waits on is kept, tones and bells are counted, and
// time passes only on its own clock. A key of the script is pressed at a time on that clock, at its
// start unless said otherwise; a wait for a key moves the clock on to the key's time.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "terminal/console.hpp"

namespace vesk {

// Thrown by waitKey when the script is used up and the console was told to stop there.
struct ScriptEnded : InputEnded {};

class HeadlessConsole : public Console {
  public:
    enum class AfterScript { stop, escape };

    explicit HeadlessConsole(std::vector<std::string> keys = {},
                             AfterScript after = AfterScript::stop);

    void present(const TextScreen& screen) override;
    void flush(const TextScreen& screen) override;
    std::string pollKey() override;
    std::string waitKey() override;
    std::string waitKeyWithin(std::chrono::milliseconds& timeLeft) override;
    // A descriptor with something to read wakes the wait at once, before any key; otherwise it
    // waits as waitKey does, the limit aside.
    std::string waitKeyOrSignal(int descriptor, std::chrono::milliseconds limit) override;
    int shownRows() const override { return rows_; }
    void tone(int frequency, float ticks) override;
    void pause(std::chrono::milliseconds duration) override;
    void redrawAll() override;
    void release() override;

    void addKeys(const std::vector<std::string>& keys);
    // Keys pressed once the clock has come to `at` (and not before the keys already scripted).
    void addKeysAt(std::chrono::milliseconds at, const std::vector<std::string>& keys);

    // The screen as it stood at each waitKey, oldest first.
    const std::vector<TextScreen>& frames() const { return frames_; }
    // The screen as of the last flush (the program flushes before every wait and at its end).
    const TextScreen& lastScreen() const { return last_; }
    int tones() const { return tones_; }
    unsigned bells() const { return bells_; }
    long presents() const { return presents_; }
    std::chrono::milliseconds elapsed() const { return elapsed_; }
    int keysLeft() const { return static_cast<int>(keys_.size()); }
    // The terminal's rows, as the program is told them: 25 unless set.
    void setShownRows(int rows) { rows_ = rows; }
    // When set, frames are not kept (benchmarks).
    void keepFrames(bool keep) { keepFrames_ = keep; }

  private:
    struct ScriptKey {
        std::string text;
        std::chrono::milliseconds at;
    };
    bool keyPressedBy(std::chrono::milliseconds time) const;
    std::string takeKey();

    std::deque<ScriptKey> keys_;
    AfterScript after_;
    std::vector<TextScreen> frames_;
    TextScreen last_{};
    int tones_ = 0;
    unsigned bells_ = 0;
    unsigned seenBellCount_ = 0;
    long presents_ = 0;
    std::chrono::milliseconds elapsed_{0};
    bool keepFrames_ = true;
    int rows_ = 25;
};

// Key texts for scripts.
std::string key(char c);
inline const std::string escape(1, '\x1b');

}  // namespace vesk
