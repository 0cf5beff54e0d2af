/*
 * Plays a console without a terminal: keys come from a queue filled in advance, while presents,
 * bells, tones and pauses are only tallied.
 */
#include "terminal/headless_console.hpp"

namespace vesk {

HeadlessConsole::HeadlessConsole(std::vector<std::string> keys, AfterScript after)
    : keys_(keys.begin(), keys.end()), after_(after) {}

void HeadlessConsole::present(const TextScreen& screen) {
    ++presents_;
    // Adds just the rise since the last present: with 2 already seen, a count of 5 adds 3.
    bells_ += screen.bellCount - seenBellCount_;
    seenBellCount_ = screen.bellCount;
}

void HeadlessConsole::flush(const TextScreen& screen) {
    present(screen);
    last_ = screen;
}

std::string HeadlessConsole::pollKey() {
    if (keys_.empty()) return {};
    std::string next = std::move(keys_.front());
    keys_.pop_front();
    return next;
}

std::string HeadlessConsole::waitKey() {
    // Recorded before the queue is checked, so even the wait that throws leaves a frame: the last
    // flushed screen, since present() keeps no copy.
    if (keepFrames_) frames_.push_back(last_);
    if (!keys_.empty()) return pollKey();
    if (after_ == AfterScript::stop) throw ScriptEnded{};
    return escape;
}

void HeadlessConsole::tone(int, float) {
    ++tones_;
}

void HeadlessConsole::pause(std::chrono::milliseconds duration) {
    elapsed_ += duration;
}

void HeadlessConsole::release() {}

void HeadlessConsole::addKeys(const std::vector<std::string>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
}

std::string key(char c) {
    return std::string(1, c);
}

}  // namespace vesk
