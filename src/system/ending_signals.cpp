/*
 * Builds the list of signals once, at first use, and serves it as a span or as a set. Separately,
 * a small table of registered handlers helps decide whether a signal's current action still ends
 * the program.
 */
#include "system/ending_signals.hpp"

#include <algorithm>

namespace vesk {

namespace {

struct SignalList {
    std::array<int, mostEndingSignals> numbers{};
    std::size_t count = 0;
};

SignalList listed() {
    SignalList list;
    for (const int number : fixedEndingSignals) list.numbers[list.count++] = number;
    // The first real-time signals are the thread library's own: SIGRTMIN comes after them.
    for (int number = SIGRTMIN; number <= SIGRTMAX && list.count < list.numbers.size(); ++number)
        list.numbers[list.count++] = number;
    return list;
}

// Filled from the front, so the first null slot ends the used part.
std::array<void (*)(int), 4> endingHandlers{};

}  // namespace

void addEndingHandler(void (*handler)(int)) noexcept {
    for (auto& slot : endingHandlers) {
        if (slot == handler) return;
        if (slot == nullptr) {
            slot = handler;
            return;
        }
    }
}

bool endsTheProgram(const struct sigaction& action) noexcept {
    // With SA_SIGINFO the handler is in sa_sigaction, so sa_handler must not be read.
    if ((action.sa_flags & SA_SIGINFO) != 0) return false;
    if (action.sa_handler == SIG_DFL) return true;
    return std::find(endingHandlers.begin(), endingHandlers.end(), action.sa_handler) !=
           endingHandlers.end();
}

std::span<const int> endingSignals() {
    // Static, because the returned span points into it.
    static const SignalList list = listed();
    return {list.numbers.data(), list.count};
}

sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : endingSignals()) sigaddset(&set, number);
    return set;
}

}  // namespace vesk
