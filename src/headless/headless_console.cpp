/*
 * Plays a queue of timed keys against a clock moved only by arithmetic, so no call sleeps in real
 * time. Polling takes a key already due; a wait moves the clock up to the key it takes or, when
 * bounded, to its deadline. Flushing stores the screen that the next waitKey adds to the frames.
 */
#include "headless/headless_console.hpp"

#include <poll.h>

#include <algorithm>

namespace vesk {

HeadlessConsole::HeadlessConsole(std::vector<std::string> keys, AfterScript after) : after_(after) {
    addKeys(keys);
}

bool HeadlessConsole::keyPressedBy(std::chrono::milliseconds time) const {
    // Looks at the front key only, so a key queued behind a later one waits its turn.
    return !keys_.empty() && keys_.front().at <= time;
}

// The next key of the script, with the clock moved on to its time.
std::string HeadlessConsole::takeKey() {
    // The clock never runs back: a key set for 0 ms and taken at 500 leaves it at 500. Callers
    // check first that the queue is not empty.
    elapsed_ = std::max(elapsed_, keys_.front().at);
    std::string next = std::move(keys_.front().text);
    keys_.pop_front();
    return next;
}

void HeadlessConsole::present(const TextScreen& screen) {
    ++presents_;
    // Adds only the rise since the last screen, so presenting one screen twice counts its bells
    // once.
    bells_ += screen.bellCount - seenBellCount_;
    seenBellCount_ = screen.bellCount;
}

void HeadlessConsole::flush(const TextScreen& screen) {
    present(screen);
    last_ = screen;
}

std::string HeadlessConsole::pollKey() {
    return keyPressedBy(elapsed_) ? takeKey() : std::string{};
}

std::string HeadlessConsole::waitKey() {
    if (keepFrames_) frames_.push_back(last_);
    if (!keys_.empty()) return takeKey();
    if (after_ == AfterScript::stop) throw ScriptEnded{};
    return escape;
}

std::string HeadlessConsole::waitKeyWithin(std::chrono::milliseconds& timeLeft) {
    const std::chrono::milliseconds deadline = elapsed_ + timeLeft;
    std::string key = keyPressedBy(deadline) ? takeKey() : std::string{};
    // From 100 ms with 50 left, a key at 120 leaves 30; no key leaves 0, with the clock at 150.
    elapsed_ = key.empty() ? deadline : elapsed_;
    timeLeft = deadline - elapsed_;
    return key;
}

std::string HeadlessConsole::waitKeyOrSignal(int descriptor, std::chrono::milliseconds) {
    pollfd watched{descriptor, POLLIN, 0};
    // The zero timeout makes this a glance, not a wait.
    if (descriptor >= 0 && ::poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) != 0) {
        return {};
    }
    return waitKey();
}

void HeadlessConsole::tone(int, float) {
    ++tones_;
}

void HeadlessConsole::pause(std::chrono::milliseconds duration) {
    elapsed_ += duration;
}

void HeadlessConsole::redrawAll() {}

void HeadlessConsole::release() {}

void HeadlessConsole::addKeys(const std::vector<std::string>& keys) {
    addKeysAt(std::chrono::milliseconds{0}, keys);
}

void HeadlessConsole::addKeysAt(std::chrono::milliseconds at,
                                const std::vector<std::string>& keys) {
    for (const std::string& text : keys) keys_.push_back(ScriptKey{text, at});
}

std::string key(char c) {
    return std::string(1, c);
}

}  // namespace vesk
