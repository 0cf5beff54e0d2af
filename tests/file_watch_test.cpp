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
            // Another file of the directory, and the name untouched: no reason to look.
            writeFile("neighbour", action.name);
            EXPECT_EQ(woken.wait_for(1500ms), std::future_status::timeout);
            action.act();
            ASSERT_EQ(woken.wait_for(wakeLimit), std::future_status::ready);
            EXPECT_EQ(woken.get(), WatchWake::changed);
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
