// Watching a name in the current directory, by inotify and by stat once a second: each thing a
// server does to its file wakes the wait, what it does to other files does not, and a pipe whose
// reader went away ends it.
#include "system/file_watch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "scratch_directory.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Beyond one poll of a second and the moment a change is left to settle.
constexpr auto wakeLimit = 3s;

void writeFile(const char* name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

struct Action {
    const char* name;
    std::function<void()> act;
};

const Action serverActions[] = {
    {"grown", [] { std::ofstream("watched", std::ios::app) << "more"; }},
    {"cut", [] { fs::resize_file("watched", 1); }},
    {"replaced by a rename",
     [] {
         writeFile("watched.new", "other file");
         fs::rename("watched.new", "watched");
     }},
    {"removed", [] { fs::remove("watched"); }},
    {"created again", [] { writeFile("watched", "back"); }},
};

std::future<WatchWake> waitInBackground(FileWatch& watch, int output = -1) {
    return std::async(std::launch::async, [&watch, output] { return awaitChange(watch, output); });
}

TEST(FileWatch, EachChangeOfTheFileWakesTheWait) {
    for (const WatchMethod method : {WatchMethod::notify, WatchMethod::poll}) {
        SCOPED_TRACE(method == WatchMethod::notify ? "notify" : "poll");
        testing::ScratchDirectory scratch;
        writeFile("watched", "first");
        FileWatch watch = watchFile("watched", method);
        ASSERT_EQ(watchMethod(watch), method);
        for (const Action& action : serverActions) {
            SCOPED_TRACE(action.name);
            auto woken = waitInBackground(watch);
            action.act();
            ASSERT_EQ(woken.wait_for(wakeLimit), std::future_status::ready);
            EXPECT_EQ(woken.get(), WatchWake::changed);
        }
    }
}

// Another file of the directory changes, and the name is untouched: no reason to look. Once for
// each way of watching; what the name then meets wakes the wait as ever.
TEST(FileWatch, AnotherFileOfTheDirectoryDoesNotWakeTheWait) {
    for (const WatchMethod method : {WatchMethod::notify, WatchMethod::poll}) {
        SCOPED_TRACE(method == WatchMethod::notify ? "notify" : "poll");
        testing::ScratchDirectory scratch;
        writeFile("watched", "first");
        FileWatch watch = watchFile("watched", method);
        auto woken = waitInBackground(watch);
        writeFile("neighbour", "next door");
        fs::rename("neighbour", "moved");
        fs::remove("moved");
        EXPECT_EQ(woken.wait_for(1500ms), std::future_status::timeout);
        serverActions[0].act();
        ASSERT_EQ(woken.wait_for(wakeLimit), std::future_status::ready);
        EXPECT_EQ(woken.get(), WatchWake::changed);
    }
}

// The name as a server's set-up may make it: a symbolic link to the file in the server's own
// folder, a link to a link, a second name of the file. The file is written where it is, under its
// other name; it is replaced beside itself; a link on the way is pointed at another file.
struct LinkedName {
    const char* name;
    std::function<void()> make;
    std::vector<Action> changes;
};

void appendTo(const char* name, const char* text) {
    std::ofstream(name, std::ios::app) << text;
}

void pointAt(const char* target, const char* link) {
    fs::create_symlink(target, "link.new");
    fs::rename("link.new", link);
}

const LinkedName linkedNames[] = {
    {"a symbolic link into the server's folder",
     [] {
         fs::create_directory("server");
         writeFile("server/dirmes", "first");
         fs::create_symlink("server/dirmes", "watched");
     },
     {{"written through its own name", [] { appendTo("server/dirmes", "more"); }},
      {"cut", [] { fs::resize_file("server/dirmes", 1); }},
      {"replaced by a rename in its folder",
       [] {
           writeFile("server/dirmes.new", "other file");
           fs::rename("server/dirmes.new", "server/dirmes");
       }},
      {"written again after the rename", [] { appendTo("server/dirmes", "again"); }},
      {"the link pointed elsewhere",
       [] {
           writeFile("server/other", "another");
           pointAt("server/other", "watched");
       }},
      {"the new file written", [] { appendTo("server/other", "more"); }}}},
    {"a link to a link",
     [] {
         writeFile("first", "first");
         writeFile("second", "second");
         fs::create_symlink("first", "middle");
         fs::create_symlink("middle", "watched");
     },
     {{"the file written", [] { appendTo("first", "more"); }},
      {"the link on the way pointed elsewhere", [] { pointAt("second", "middle"); }},
      {"the other file written", [] { appendTo("second", "more"); }}}},
    {"a second name of the file",
     [] {
         writeFile("server.idx", "first");
         fs::create_hard_link("server.idx", "watched");
     },
     {{"written under the other name", [] { appendTo("server.idx", "more"); }},
      {"cut under the other name", [] { fs::resize_file("server.idx", 2); }},
      {"written again", [] { appendTo("server.idx", "again"); }}}},
};

TEST(FileWatch, TheFileANameLeadsToIsWatchedThroughLinks) {
    for (const WatchMethod method : {WatchMethod::notify, WatchMethod::poll}) {
        SCOPED_TRACE(method == WatchMethod::notify ? "notify" : "poll");
        for (const LinkedName& linked : linkedNames) {
            SCOPED_TRACE(linked.name);
            testing::ScratchDirectory scratch;
            linked.make();
            FileWatch watch = watchFile("watched", method);
            for (const Action& change : linked.changes) {
                SCOPED_TRACE(change.name);
                auto woken = waitInBackground(watch);
                change.act();
                ASSERT_EQ(woken.wait_for(wakeLimit), std::future_status::ready);
                EXPECT_EQ(woken.get(), WatchWake::changed);
            }
        }
    }
}

// A truncation and the writing after it come as one change, not two.
TEST(FileWatch, AQuickRewriteIsOneChange) {
    testing::ScratchDirectory scratch;
    writeFile("watched", "first");
    FileWatch watch = watchFile("watched");
    auto woken = waitInBackground(watch);
    {
        std::ofstream file("watched", std::ios::binary | std::ios::trunc);
        file << "part one" << std::flush;
        std::this_thread::sleep_for(30ms);
        file << "part two" << std::flush;
    }
    ASSERT_EQ(woken.wait_for(wakeLimit), std::future_status::ready);
    auto again = waitInBackground(watch);
    EXPECT_EQ(again.wait_for(1500ms), std::future_status::timeout) << "a second wake-up";
    writeFile("watched", "end");  // lets the wait finish
    ASSERT_EQ(again.wait_for(wakeLimit), std::future_status::ready);
}

TEST(FileWatch, APipeWithoutReaderEndsTheWait) {
    for (const WatchMethod method : {WatchMethod::notify, WatchMethod::poll}) {
        SCOPED_TRACE(method == WatchMethod::notify ? "notify" : "poll");
        testing::ScratchDirectory scratch;
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        FileWatch watch = watchFile("watched", method);
        auto woken = waitInBackground(watch, ends[1]);
        EXPECT_EQ(woken.wait_for(1500ms), std::future_status::timeout);
        ::close(ends[0]);
        ASSERT_EQ(woken.wait_for(wakeLimit), std::future_status::ready);
        EXPECT_EQ(woken.get(), WatchWake::outputClosed);
        ::close(ends[1]);
    }
}

}  // namespace
}  // namespace vesk
