// The console on a real terminal, through ncursesw.
//
// The model's 80 x 25 cells go to the top-left corner of the terminal, cell for cell, every code
// as its code page 437 glyph. Drawing compares the model with the one drawn last and writes only
// the cells that changed; a long pass that presents on every record is drawn at most once a frame.
//
// Keys are read from standard input directly and decoded by the key decoder: curses' own key
// reading would refresh the window on every poll and wait a second after a lone ESC.
//
// Curses restores the terminal at release. The signals that end the program restore it with what
// a signal handler may use: the terminal modes saved at start-up, and the escape strings that end
// the alternate screen, show the cursor and reset the colours, worked out beforehand. Ctrl-Z is
// curses' own: it gives the terminal back, and redraws everything when the program continues.
#define NCURSES_WIDECHAR 1

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/cp437.hpp"
#include "terminal/colour_mapping.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/open_terminal.hpp"
#include "terminal/program_end.hpp"

namespace vesk {

namespace {

// A reading of the monotonic clock: how long it has run, compared only with other readings.
using MonotonicTime = std::chrono::nanoseconds;

// Frequent enough to look immediate, rare enough that a pass of a million records is not slowed.
constexpr std::chrono::milliseconds frameInterval{16};
// Bells rung faster than this within one frame would only blur into one.
constexpr unsigned bellsPerFrame = 2;
// How much of a burst of input one poll takes in before it hands back a key.
constexpr int readsPerPoll = 64;

// ---- What the signal handlers may touch.
//
// A signal handler cannot be handed anything, so this record is the one piece of state outside the
// console. Everything in it is set before the handlers are installed; the handlers only read it,
// apart from the flag that says the window size changed.

struct SignalState {
    termios shellModes{};
    bool haveShellModes = false;
    std::array<char, 256> restoreText{};
    std::size_t restoreLength = 0;
    volatile std::sig_atomic_t screenTaken = 0;  // curses has the terminal (not released)
    volatile std::sig_atomic_t resized = 0;
    int wakeWrite = -1;  // written to on a resize, to end a wait for a key
};

SignalState signalState;

// The signals that end the program and must leave the terminal as they found it.
constexpr std::array endingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void writeAllSafely(int descriptor, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t done = ::write(descriptor, text, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        text += done;
        length -= static_cast<std::size_t>(done);
    }
}

extern "C" void restoreAndEnd(int signalNumber) {
    if (signalState.screenTaken != 0) {
        writeAllSafely(STDOUT_FILENO, signalState.restoreText.data(), signalState.restoreLength);
    }
    if (signalState.haveShellModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &signalState.shellModes);
    // The handler was installed to run once: the signal now takes its default action, so the
    // shell sees the program end by it.
    ::raise(signalNumber);
}

extern "C" void noteResize(int) {
    const int savedErrno = errno;
    signalState.resized = 1;
    if (signalState.wakeWrite >= 0) {
        const char wake = 'r';
        [[maybe_unused]] const ssize_t ignored = ::write(signalState.wakeWrite, &wake, 1);
    }
    errno = savedErrno;
}

// ---- Colours.

static_assert(terminalColour::black == COLOR_BLACK && terminalColour::red == COLOR_RED &&
              terminalColour::green == COLOR_GREEN && terminalColour::yellow == COLOR_YELLOW &&
              terminalColour::blue == COLOR_BLUE && terminalColour::magenta == COLOR_MAGENTA &&
              terminalColour::cyan == COLOR_CYAN && terminalColour::white == COLOR_WHITE);

void buildPairs(ColourMode mode) {
    for (const PairSetting& setting : pairSettings(mode)) {
        init_pair(static_cast<short>(setting.pair), static_cast<short>(setting.colours.foreground),
                  static_cast<short>(setting.colours.background));
    }
}

ColourMode startColours() {
    if (!has_colors() || start_color() == ERR) return ColourMode::none;
    assume_default_colors(defaultPairColours.foreground, defaultPairColours.background);
    return colourModeFor(true, COLORS, COLOR_PAIRS);
}

// ---- Glyphs.

using GlyphTable = std::array<wchar_t, 256>;

bool utf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// In a UTF-8 locale each code shows its glyph, unless the locale gives that glyph another width
// than one cell; otherwise, and in any other locale, ASCII stands in for it.
GlyphTable chooseGlyphs(bool utf8) {
    GlyphTable table{};
    for (std::size_t code = 0; code < table.size(); ++code) {
        const auto glyph = static_cast<wchar_t>(cp437Glyph(static_cast<std::uint8_t>(code)));
        const bool shown = utf8 ? ::wcwidth(glyph) == 1 : glyph < 0x80;
        table[code] =
            shown ? glyph : static_cast<wchar_t>(cp437Ascii(static_cast<std::uint8_t>(code)));
    }
    return table;
}

// ---- The terminal.

struct Terminal {
    SCREEN* screen = nullptr;
    ColourMode colours = ColourMode::none;
    GlyphTable glyphs{};
    TextScreen model{};       // the model as last handed to the terminal
    bool modelShown = false;  // the terminal shows `model` cell for cell
    bool taken = false;       // curses has the terminal (false once released)
    MonotonicTime lastDraw{};
    unsigned bellsHeard = 0;
    KeyDecoder keys;
    int wakeRead = -1;
    std::array<struct sigaction, endingSignals.size()> previousEnding{};
    struct sigaction previousResize {};
};

MonotonicTime coarseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec};
}

bool tooSmall() {
    return LINES < screenRows || COLS < screenColumns;
}

void paintCell(const Terminal& terminal, int row, int column, const Cell& cell) {
    const std::array<wchar_t, 2> text{terminal.glyphs[cell.character], L'\0'};
    const CellStyle style = cellStyle(cell.foreground, cell.background, terminal.colours);
    const attr_t attributes =
        (style.bold ? A_BOLD : A_NORMAL) | (style.reverse ? A_REVERSE : A_NORMAL);
    cchar_t shown{};
    setcchar(&shown, text.data(), attributes, static_cast<short>(style.pair), nullptr);
    // Unlike add_wch this neither moves the cursor nor scrolls at the bottom-right cell.
    mvwadd_wchnstr(stdscr, row - 1, column - 1, &shown, 1);
}

void paintChanges(Terminal& terminal, const TextScreen& screen) {
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            const Cell& cell = cellAt(screen, row, column);
            if (terminal.modelShown && cell == cellAt(terminal.model, row, column)) continue;
            paintCell(terminal, row, column, cell);
        }
    }
    terminal.model = screen;
    terminal.modelShown = true;
}

std::vector<std::string> sizeNoticeLines() {
    const std::string need = "VESK needs a terminal of at least 80 x 25";
    const std::string have =
        "(this one is " + std::to_string(COLS) + " x " + std::to_string(LINES) + ")";
    const std::string whole = need + " " + have;
    if (static_cast<int>(whole.size()) <= COLS) return {whole};
    return {need, have};
}

void showSizeNotice() {
    wattrset(stdscr, A_BOLD);
    werase(stdscr);
    const std::vector<std::string> lines = sizeNoticeLines();
    const int top = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int width = static_cast<int>(lines[i].size());
        mvwaddnstr(stdscr, top + static_cast<int>(i), std::max(0, (COLS - width) / 2),
                   lines[i].c_str(), COLS);
    }
    wattrset(stdscr, A_NORMAL);
}

void soundBells(Terminal& terminal, unsigned bellCount) {
    if (bellCount < terminal.bellsHeard) terminal.bellsHeard = bellCount;
    const unsigned fresh = std::min(bellCount - terminal.bellsHeard, bellsPerFrame);
    for (unsigned i = 0; i < fresh; ++i) beep();
    terminal.bellsHeard = bellCount;
}

// The size changed: curses learns the new size, and everything is drawn again.
void acceptResize(Terminal& terminal) {
    if (signalState.resized == 0) return;
    signalState.resized = 0;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    werase(stdscr);
    terminal.modelShown = false;
}

// After a release: curses takes the terminal back at the next update, which draws all of it.
void takeBack(Terminal& terminal) {
    if (terminal.taken) return;
    terminal.taken = true;
    signalState.screenTaken = 1;
    terminal.modelShown = false;
    clearok(curscr, TRUE);
    doupdate();
    curs_set(0);
}

void draw(Terminal& terminal, const TextScreen& screen) {
    takeBack(terminal);
    acceptResize(terminal);
    if (tooSmall()) {
        terminal.model = screen;
        terminal.modelShown = false;
        showSizeNotice();
    } else {
        paintChanges(terminal, screen);
    }
    soundBells(terminal, screen.bellCount);
    wnoutrefresh(stdscr);
    doupdate();
    terminal.lastDraw = coarseNow();
}

// ---- Keys.

// Waits at most this many milliseconds (negative: without end) for standard input. A resize wakes
// the wait early, so that the screen can be drawn again.
bool awaitInput(const Terminal& terminal, int timeoutMilliseconds) {
    std::array<pollfd, 2> watched{pollfd{STDIN_FILENO, POLLIN, 0},
                                  pollfd{terminal.wakeRead, POLLIN, 0}};
    if (::poll(watched.data(), watched.size(), timeoutMilliseconds) <= 0) return false;
    if ((watched[1].revents & POLLIN) != 0) {
        std::array<char, 64> drained{};
        while (::read(terminal.wakeRead, drained.data(), drained.size()) > 0) {
        }
    }
    return (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool inputWithin(const Terminal& terminal, std::chrono::milliseconds delay) {
    const MonotonicTime deadline = coarseNow() + delay;
    for (MonotonicTime now = coarseNow(); now < deadline; now = coarseNow()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (awaitInput(terminal, static_cast<int>(left.count()))) return true;
    }
    return false;
}

// The terminal has hung up without a SIGHUP reaching us: end as the hang-up would.
[[noreturn]] void terminalLost() {
    ::raise(SIGHUP);
    throw ProgramEnd{128 + SIGHUP, ""};
}

void readWaiting(Terminal& terminal) {
    std::array<char, 256> buffer{};
    for (int reads = 0; reads < readsPerPoll && awaitInput(terminal, 0); ++reads) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got > 0) {
            feedBytes(terminal.keys,
                      std::string_view{buffer.data(), static_cast<std::size_t>(got)});
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            terminalLost();
        }
    }
}

// A sequence has begun: its rest follows at once, or the ESC was a key of its own.
void settleEscape(Terminal& terminal) {
    while (terminal.keys.keys.empty() && awaitingMore(terminal.keys)) {
        if (!inputWithin(terminal, escapeDelay)) {
            expirePending(terminal.keys);
            return;
        }
        readWaiting(terminal);
    }
}

void redrawAfterResize(Terminal& terminal) {
    if (!terminal.taken || signalState.resized == 0) return;
    const TextScreen model = terminal.model;
    draw(terminal, model);
}

// ---- Set-up and teardown.

// Padding such as "$<5>" is for tputs; written raw it would show.
std::string withoutPadding(std::string_view capability) {
    std::string text;
    for (std::size_t i = 0; i < capability.size(); ++i) {
        if (capability.compare(i, 2, "$<") == 0) {
            const std::size_t end = capability.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        text += capability[i];
    }
    return text;
}

std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return withoutPadding(value);
}

// Reset the attributes and colours, show the cursor, leave the alternate screen; a terminal
// without one is cleared instead, so that the shell does not start amid the program's screen.
void prepareRestoreText() {
    std::string text = capability("sgr0") + capability("op") + capability("cnorm");
    const std::string leave = capability("rmcup");
    text += leave.empty() ? capability("clear") : leave;
    const std::size_t length = std::min(text.size(), signalState.restoreText.size());
    std::copy_n(text.begin(), length, signalState.restoreText.begin());
    signalState.restoreLength = length;
}

bool openWakePipe(Terminal& terminal) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) return false;
    terminal.wakeRead = ends[0];
    signalState.wakeWrite = ends[1];
    return true;
}

void closeWakePipe(Terminal& terminal) {
    if (terminal.wakeRead >= 0) ::close(terminal.wakeRead);
    if (signalState.wakeWrite >= 0) ::close(signalState.wakeWrite);
    terminal.wakeRead = -1;
    signalState.wakeWrite = -1;
}

void saveDispositions(Terminal& terminal) {
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        ::sigaction(endingSignals[i], nullptr, &terminal.previousEnding[i]);
    }
    ::sigaction(SIGWINCH, nullptr, &terminal.previousResize);
}

// Installed after curses has set up its own, which they replace. A signal the program was
// started with ignored stays ignored.
void installHandlers(const Terminal& terminal) {
    struct sigaction ending {};
    ending.sa_handler = restoreAndEnd;
    sigemptyset(&ending.sa_mask);
    ending.sa_flags = static_cast<int>(SA_RESETHAND);
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        if (terminal.previousEnding[i].sa_handler == SIG_IGN) continue;
        ::sigaction(endingSignals[i], &ending, nullptr);
    }
    struct sigaction resize {};
    resize.sa_handler = noteResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &resize, nullptr);
}

void restoreDispositions(const Terminal& terminal) {
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        ::sigaction(endingSignals[i], &terminal.previousEnding[i], nullptr);
    }
    ::sigaction(SIGWINCH, &terminal.previousResize, nullptr);
}

// Single keys unechoed, Ctrl-C still a signal, no cursor, no waiting for curses' own input
// checks, no scrolling of the terminal by curses.
void setModes() {
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    typeahead(-1);
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    curs_set(0);
}

bool startTerminal(Terminal& terminal) {
    signalState.haveShellModes = ::tcgetattr(STDIN_FILENO, &signalState.shellModes) == 0;
    saveDispositions(terminal);
    terminal.screen = newterm(nullptr, stdout, stdin);
    if (terminal.screen == nullptr) {
        const char* type = std::getenv("TERM");
        std::fprintf(stderr, "vesk: cannot use the terminal type '%s' (see TERM)\n",
                     type != nullptr ? type : "");
        return false;
    }
    set_term(terminal.screen);
    setModes();
    terminal.colours = startColours();
    buildPairs(terminal.colours);
    terminal.glyphs = chooseGlyphs(utf8Locale());
    prepareRestoreText();
    if (!openWakePipe(terminal)) {
        endwin();
        delscreen(terminal.screen);
        std::fputs("vesk: cannot set up the terminal\n", stderr);
        return false;
    }
    installHandlers(terminal);
    werase(stdscr);
    terminal.taken = true;
    signalState.screenTaken = 1;
    return true;
}

void releaseTerminal(Terminal& terminal) {
    if (!terminal.taken) return;
    terminal.taken = false;
    signalState.screenTaken = 0;
    endwin();
}

void stopTerminal(Terminal& terminal) {
    releaseTerminal(terminal);
    restoreDispositions(terminal);
    closeWakePipe(terminal);
    delscreen(terminal.screen);
    terminal.screen = nullptr;
}

class CursesConsole final : public Console {
  public:
    explicit CursesConsole(Terminal terminal) : terminal_(std::move(terminal)) {}
    ~CursesConsole() override { stopTerminal(terminal_); }
    CursesConsole(const CursesConsole&) = delete;
    CursesConsole& operator=(const CursesConsole&) = delete;

    void present(const TextScreen& screen) override {
        // The clock is read on every call, never a frame every so many calls: a mark that flips
        // once per call would then always be drawn in the same phase.
        const bool due = coarseNow() - terminal_.lastDraw >= frameInterval;
        if (due || !terminal_.taken || signalState.resized != 0) draw(terminal_, screen);
    }

    // Drawing compares cell for cell, so a flush with nothing new costs no output.
    void flush(const TextScreen& screen) override { draw(terminal_, screen); }

    std::string pollKey() override {
        redrawAfterResize(terminal_);
        readWaiting(terminal_);
        settleEscape(terminal_);
        return takeKey(terminal_.keys);
    }

    std::string waitKey() override {
        for (;;) {
            std::string key = pollKey();
            if (!key.empty()) return key;
            awaitInput(terminal_, -1);
        }
    }

    void tone(int, float) override { beep(); }

    void pause(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }

    void release() override { releaseTerminal(terminal_); }

  private:
    Terminal terminal_;
};

}  // namespace

std::unique_ptr<Console> openTerminal() {
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
        std::fputs("vesk: standard input and output must be a terminal\n", stderr);
        return nullptr;
    }
    std::setlocale(LC_ALL, "");
    Terminal terminal;
    if (!startTerminal(terminal)) return nullptr;
    return std::make_unique<CursesConsole>(std::move(terminal));
}

}  // namespace vesk
