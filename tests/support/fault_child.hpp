// What the fault tests share: a console that plays the server and the system around the program
// at a chosen wait or screen, the progress marks under a notice, and the faults that need
// privileges to arrange (a read-only or a full file system, an ordinary user, the server's user),
// set up in a child process, in a mount namespace of its own, so that nothing outlives the case;
// the child runs the program in-process and reports how it ended.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "directory/message_directory.hpp"
#include "headless/headless_console.hpp"
#include "model/text_screen.hpp"
#include "program_harness.hpp"
#include "system/program_end.hpp"

namespace vesk::testing::faults {

inline const std::string analysingNotice = "One moment please, analysing...";
inline const std::string readingNotice = "One moment please, reading...";

// Plays the server and the system around the program: runs an action at a chosen wait for a key
// or at a chosen screen, once each.
class EventConsole : public HeadlessConsole {
  public:
    using HeadlessConsole::HeadlessConsole;

    std::function<void(std::size_t wait)> onWait;
    std::function<void(const TextScreen&)> onPresent;

    std::string waitKey() override {
        if (onWait) onWait(waits_++);
        return HeadlessConsole::waitKey();
    }
    void present(const TextScreen& screen) override {
        HeadlessConsole::present(screen);
        if (onPresent) onPresent(screen);
    }

  private:
    std::size_t waits_ = 0;
};

// Counts the progress marks shown under a notice: the n-th mark of a pass is shown just before
// the pass reads its n-th record (F1) or after it collects its n-th text (F2).
struct MarkCounter {
    std::string notice;
    int marks = 0;

    // True when this screen shows a new mark.
    bool counts(const TextScreen& screen) {
        const std::string bar = rowText(screen, statusRow);
        const bool marked =
            bar.starts_with(notice.substr(0, 29)) && (bar[29] == '\xDC' || bar[29] == '\xDF');
        if (marked) ++marks;
        return marked;
    }
};

std::string recordBytes(const std::vector<MessageRecord>& records);

// The report of a code, to the letter, and its cause on the line after it.
void expectReport(const ProgramEnd& end, int code, const std::string& cause);

struct ChildOutcome {
    std::optional<std::string> skipped;  // why the fault could not be arranged here
    int status = -1;
    std::string report;
    std::size_t frames = 0;
    bool directoryUnchanged = false;
    std::vector<std::string> files;  // the names in the current directory afterwards
    std::string listRow;             // the first row of a survey page on the second frame
    std::string barRow;              // the status bar on the second frame
};

std::vector<std::string> namesHere();

// What a case does in the child: arrange the fault (returning why it cannot, if it cannot), then
// run the program on the console it is given.
struct ChildCase {
    std::function<std::optional<std::string>()> arrange;
    std::vector<std::string> keys;
    std::function<void(EventConsole&)> events = [](EventConsole&) {};
    std::function<void()> afterRun = [] {};  // undoes what would keep the checks from running
};

ChildOutcome inChild(const ChildCase& c);

// In the child: a file system of its own over the current directory, seen by no other process.
std::optional<std::string> ownFileSystem(const std::string& options);

bool madeReadOnly();

// In the child: the rest of the run as an ordinary user. The saved identity stays root, so that
// the checks afterwards can read what the user could not.
std::optional<std::string> asOrdinaryUser();

void writeMessages(const std::vector<MessageRecord>& messages);

// The zeros of the F1 panel, the survey's count line and the browser's first step on a directory
// without messages, once each, then ESC from the main screen.
inline const std::vector<std::string> everyViewOnce{
    functionKey(1), key('x'), functionKey(2), key('x'), functionKey(3), escape, escape};

inline constexpr uid_t serverUser = 65534;

// The directory belongs to the server's user, who has made the entries there.
std::optional<std::string> givenToTheServer();

// The real identity too: a shell that the old way of running sort started would otherwise take
// root's back.
std::optional<std::string> asTheServer();

}  // namespace vesk::testing::faults
