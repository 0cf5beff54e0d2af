// --follow from outside, as an operator runs it beside a live server: the test changes the
// directory the way a server does and reads what the follower prints, the text and JSON forms at
// once. Every line is the line of --list for the message, with its event first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "running_program.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RunningProgram;
using testing::ScratchDirectory;

// Long enough for any change to be printed, on a loaded machine and under the sanitizers.
constexpr auto arrival = 5s;
// How long the test waits to be sure that nothing more is printed.
constexpr auto silence = 1500ms;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines --list prints for the directory as it is now: none where the file is gone, which
// --list refuses but --follow waits through.
std::vector<std::string> listLines(bool json) {
    if (!fs::exists("dirmes.sys")) return {};
    std::vector<std::string> arguments{"--list"};
    if (json) arguments.push_back("--json");
    const testing::Finished listed = testing::runVesk(arguments);
    EXPECT_EQ(listed.status, 0) << listed.err;
    return linesOf(listed.out);
}

struct Event {
    std::string name;      // "new", "changed" or "removed"
    std::size_t position;  // now, or for a removed message the place it had
};

// The line of an event: the message's line of --list after the change, or for a removed one its
// place and number before it.
std::string eventLine(const Event& event, bool json, const std::vector<MessageRecord>& before,
                      const std::vector<std::string>& listAfter) {
    if (event.name == "removed") {
        const std::string number = std::to_string(before.at(event.position - 1).number);
        const std::string position = std::to_string(event.position);
        if (json)
            return R"({"event":"removed","position":)" + position + R"(,"number":)" + number + "}";
        return "removed\t" + position + "\t\t\t" + number + std::string(8, '\t');
    }
    const std::string& line = listAfter.at(event.position - 1);
    if (json) return R"({"event":")" + event.name + R"(",)" + line.substr(1);
    return event.name + "\t" + line;
}

void writeMessages(const fs::path& path, const std::vector<MessageRecord>& messages) {
    samples::writeDirectory(path, messages);
}

// A change the server makes, and what the follower must print for it: `messages` is what the
// directory holds, kept up to date by the change.
struct Change {
    const char* name;
    std::function<void(std::vector<MessageRecord>&)> make;
    std::vector<Event> events;
};

void drop(std::vector<MessageRecord>& messages, std::vector<std::size_t> positions) {
    for (auto place = positions.rbegin(); place != positions.rend(); ++place) {
        messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(*place - 1));
    }
}

std::vector<Event> every(const char* name, std::size_t count) {
    std::vector<Event> events;
    for (std::size_t position = 1; position <= count; ++position)
        events.push_back({name, position});
    return events;
}

std::vector<Change> serverChanges(const std::vector<MessageRecord>& more) {
    return {
        {"two messages appended",
         [more](std::vector<MessageRecord>& messages) {
             samples::appendRecords("dirmes.sys", {more[0], more[1]});
             messages.insert(messages.end(), {more[0], more[1]});
         },
         {{"new", 13}, {"new", 14}}},
        {"a status byte changed in place",
         [](std::vector<MessageRecord>& messages) {
             std::fstream file("dirmes.sys", std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(3 * recordLength + 1);
             file.put('K');
             messages[2].status = 'K';
         },
         {{"changed", 3}}},
        {"a date rewritten in place",
         [](std::vector<MessageRecord>& messages) {
             messages[4].date -= 86400;
             const RecordBuffer record = samples::encodeRecord(messages[4]);
             std::fstream file("dirmes.sys", std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(5 * recordLength);
             file.write(record.data(), recordLength);
         },
         {{"changed", 5}}},
        {"packed: a new file without two messages renamed over it",
         [](std::vector<MessageRecord>& messages) {
             drop(messages, {2, 5});
             writeMessages("dirmes.new", messages);
             fs::rename("dirmes.new", "dirmes.sys");
         },
         {{"removed", 2}, {"removed", 5}}},
        {"packed in place: cut and written again without one message",
         [](std::vector<MessageRecord>& messages) {
             drop(messages, {1});
             writeMessages("dirmes.sys", messages);
         },
         {{"removed", 1}}},
        {"removed", [](std::vector<MessageRecord>&) { fs::remove("dirmes.sys"); },
         every("removed", 11)},
        {"created again",
         [](std::vector<MessageRecord>& messages) { writeMessages("dirmes.sys", messages); },
         every("new", 11)},
    };
}

// The follower in both forms on one directory.
struct Followers {
    RunningProgram text{{VESK_BINARY, "--follow"}};
    RunningProgram json{{VESK_BINARY, "--follow", "--json"}};
};

void expectLines(RunningProgram& follower, const std::vector<std::string>& expected) {
    EXPECT_EQ(follower.lines(expected.size(), arrival), expected);
    EXPECT_EQ(follower.more(0ms), "") << "more than the events";
}

void expectSilence(Followers& followers) {
    std::this_thread::sleep_for(silence);
    EXPECT_EQ(followers.text.more(0ms), "");
    EXPECT_EQ(followers.json.more(0ms), "");
}

TEST(Follow, EachChangeOfTheServerIsItsEventsAndNothingElse) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> all = samples::realisticMessages(14, 9);
    std::vector<MessageRecord> messages(all.begin(), all.begin() + 12);
    writeMessages("dirmes.sys", messages);
    Followers followers;
    expectLines(followers.text, listLines(false));
    expectLines(followers.json, listLines(true));
    for (const Change& change : serverChanges({all[12], all[13]})) {
        SCOPED_TRACE(change.name);
        const std::vector<MessageRecord> before = messages;
        change.make(messages);
        const std::vector<std::string> textAfter = listLines(false);
        const std::vector<std::string> jsonAfter = listLines(true);
        std::vector<std::string> expectedText;
        std::vector<std::string> expectedJson;
        for (const Event& event : change.events) {
            expectedText.push_back(eventLine(event, false, before, textAfter));
            expectedJson.push_back(eventLine(event, true, before, jsonAfter));
        }
        expectLines(followers.text, expectedText);
        expectLines(followers.json, expectedJson);
        expectSilence(followers);
    }
    const int status = followers.text.stop(SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(followers.text.errors(), "");
}

// A record is written in two writes, as a server may; the first half is no message yet.
TEST(Follow, ARecordInTwoHalvesIsNewOnceWhole) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> all = samples::realisticMessages(4, 2);
    writeMessages("dirmes.sys", {all[0], all[1], all[2]});
    Followers followers;
    EXPECT_EQ(followers.json.lines(3, arrival).size(), 3u);
    EXPECT_EQ(followers.text.lines(3, arrival).size(), 3u);
    const RecordBuffer record = samples::encodeRecord(all[3]);
    std::ofstream file("dirmes.sys", std::ios::app | std::ios::binary);
    file.write(record.data(), 100).flush();
    expectSilence(followers);
    file.write(record.data() + 100, recordLength - 100).flush();
    const std::vector<MessageRecord> before{all[0], all[1], all[2]};
    expectLines(followers.text, {eventLine({"new", 4}, false, before, listLines(false))});
    expectLines(followers.json, {eventLine({"new", 4}, true, before, listLines(true))});
}

// The server writes its file under its own name, and dirmes.sys is a symbolic link to it or a
// second name of it: each message it adds is new at once, not when the name next changes.
TEST(Follow, AServerWritingThroughAnotherNameIsFollowed) {
    const struct {
        const char* name;
        void (*link)(const fs::path& file, const fs::path& name);
    } cases[] = {
        {"a symbolic link",
         [](const fs::path& file, const fs::path& name) { fs::create_symlink(file, name); }},
        {"a hard link",
         [](const fs::path& file, const fs::path& name) { fs::create_hard_link(file, name); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const std::vector<MessageRecord> all = samples::realisticMessages(5, 12);
        const std::vector<MessageRecord> before{all[0], all[1], all[2]};
        fs::create_directory("server");
        writeMessages("server/index", before);
        c.link("server/index", "dirmes.sys");
        RunningProgram follower{{VESK_BINARY, "--follow", "--new"}};
        EXPECT_EQ(follower.more(silence), "");
        samples::appendRecords("server/index", {all[3]});
        expectLines(follower, {eventLine({"new", 4}, false, before, listLines(false))});
        samples::appendRecords("server/index", {all[4]});
        expectLines(follower, {eventLine({"new", 5}, false, {all[0], all[1], all[2], all[3]},
                                         listLines(false))});
    }
}

// --new: nothing for the messages there at the start, a line for each change after it.
TEST(Follow, OnlyNewStartsWithNothing) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> all = samples::realisticMessages(4, 4);
    const std::vector<MessageRecord> before{all[0], all[1], all[2]};
    writeMessages("dirmes.sys", before);
    RunningProgram follower{{VESK_BINARY, "--follow", "--new", "--json"}};
    EXPECT_EQ(follower.more(silence), "");
    samples::appendRecords("dirmes.sys", {all[3]});
    expectLines(follower, {eventLine({"new", 4}, true, before, listLines(true))});
}

// With a filter only the messages that pass it are followed: a new message to SYSOP is told and one
// to anyone else is not; a message whose "To" comes to be SYSOP is new, one whose "To" no longer
// is, removed, and a change to a message that never passes is nothing.
TEST(Follow, AFilterFollowsOnlyTheMessagesThatPass) {
    ScratchDirectory scratch;
    std::vector<MessageRecord> messages = samples::realisticMessages(5, 6);
    const auto addressTo = [&messages](std::size_t place, const char* to) {
        messages[place].recipient = samples::field<7>(to);
    };
    addressTo(0, "SYSOP");
    addressTo(1, "ALL");
    addressTo(2, "SYSOP");
    addressTo(3, "N0ABC");
    addressTo(4, "SYSOP");
    std::vector<MessageRecord> before(messages.begin(), messages.begin() + 3);
    writeMessages("dirmes.sys", before);
    RunningProgram follower{{VESK_BINARY, "--follow", "--json", "--new", "--to", "SYSOP"}};
    EXPECT_EQ(follower.more(silence), "");

    samples::appendRecords("dirmes.sys", {messages[3], messages[4]});
    expectLines(follower, {eventLine({"new", 5}, true, before, listLines(true))});

    before = messages;
    addressTo(1, "SYSOP");
    addressTo(0, "ALL");
    messages[3].status = messages[3].status == 'K' ? 'Y' : 'K';
    writeMessages("dirmes.new", messages);
    fs::rename("dirmes.new", "dirmes.sys");
    const std::vector<std::string> after = listLines(true);
    expectLines(follower, {eventLine({"new", 2}, true, before, after),
                           eventLine({"removed", 1}, true, before, after)});
    EXPECT_EQ(follower.more(silence), "");
}

// The ends an operator gives it: Ctrl-C, a kill, and a reader that has had enough, while the
// follower is idle, with SIGPIPE as the shell leaves it and ignored. Each ends quietly, by its
// signal.
TEST(Follow, SignalsAndAClosedPipeEndItQuietly) {
    const struct {
        const char* name;
        std::vector<std::string> command;
        int signal;  // sent, or 0 for the pipe closed by the reader
        int endingSignal;
    } cases[] = {
        {"SIGINT", {VESK_BINARY, "--follow"}, SIGINT, SIGINT},
        {"SIGTERM", {VESK_BINARY, "--follow", "--json"}, SIGTERM, SIGTERM},
        {"closed pipe", {VESK_BINARY, "--follow"}, 0, SIGPIPE},
        {"closed pipe, SIGPIPE ignored",
         {"sh", "-c", "trap '' PIPE; exec " VESK_BINARY " --follow --json"},
         0,
         SIGPIPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        writeMessages("dirmes.sys", samples::realisticMessages(3, 1));
        RunningProgram follower{c.command};
        ASSERT_EQ(follower.lines(3, arrival).size(), 3u);
        if (c.signal == 0) follower.closeOutput();
        const int status = follower.stop(c.signal);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endingSignal) << status;
        EXPECT_EQ(follower.errors(), "");
    }
}

// While nothing changes the follower sleeps: at most one clock tick of CPU in a few seconds. (It
// looks at the name with stat twice a second, some microseconds each, which the count of ticks
// since it started may round up to one.)
TEST(Follow, IdleUsesNoCpu) {
    ScratchDirectory scratch;
    writeMessages("dirmes.sys", samples::realisticMessages(2000, 3));
    RunningProgram follower{{VESK_BINARY, "--follow"}};
    ASSERT_EQ(follower.lines(2000, arrival).size(), 2000u);
    samples::appendRecords("dirmes.sys", samples::realisticMessages(1, 8));
    ASSERT_EQ(follower.lines(1, arrival).size(), 1u);
    std::this_thread::sleep_for(1s);
    const long before = testing::cpuTicks(follower.pid());
    std::this_thread::sleep_for(4s);
    EXPECT_LE(testing::cpuTicks(follower.pid()) - before, 1);
}

}  // namespace
}  // namespace vesk
