// The script modes from outside, as cron or a pipeline runs them: on small directories that the
// tests make, every answer is checked against what the test works out from the records itself,
// and every run is checked to leave the directory as it found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/survey_files.hpp"
#include "bulletins.hpp"
#include "child_process.hpp"
#include "directory/message_directory.hpp"
#include "headless/headless_console.hpp"
#include "library_calendar.hpp"
#include "model/cp437.hpp"
#include "processes.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "system/lock_file.hpp"

extern char** environ;

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using nlohmann::json;
using testing::Finished;
using testing::runVesk;
using testing::ScratchDirectory;

constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

// ---- The directories -------------------------------------------------------------------------

enum class FileState { empty, records };

struct DirectoryCase {
    const char* name;
    FileState state = FileState::records;
    std::vector<MessageRecord> messages;
    int trailingBytes = 0;
};

MessageRecord withNumbers(MessageRecord record, std::int32_t number, std::int32_t date) {
    record.number = number;
    record.date = date;
    return record;
}

// Every text field filled to its width, so that none holds a NUL.
MessageRecord withoutNul() {
    MessageRecord record = samples::message('B', 'X', "RECIPNT", std::string(41, 'W'), 41);
    record.fromBbs = samples::field<7>("FROMBBS");
    record.sender = samples::field<7>("SENDERS");
    record.bid = samples::field<13>("BID0123456789");
    record.title = samples::field<81>(std::string(80, 'T') + "!");
    return record;
}

// Controls that would act on a terminal or split a line or a column, and bytes of the upper half.
MessageRecord hostileTexts() {
    MessageRecord record = samples::message('\x07', '\x1B', "\x1B[31m", "EU\0WW"s, 5);
    record.title = samples::field<81>(
        "\x07"
        "bell\x1B[2J\tTab\r\nCR\x7F\x80\x9B\xFF end");
    record.sender = samples::field<7>(
        "\x9B"
        "2J\x01");
    record.fromBbs = samples::field<7>("\xC9\xCD\xBB");
    record.bid = samples::field<13>("\x0E\x0F\x1F");
    return record;
}

std::vector<MessageRecord> edgeMessages() {
    using samples::message;
    return {
        withNumbers(message('B', '$', "ALL", "WW", int32Max), int32Min, int32Min),
        withNumbers(message('B', 'F', "ALL", "EU", int32Max), int32Max, int32Max),
        withNumbers(message('P', 'K', "N0ABC", "EU", int32Min), -1, -1),
        withNumbers(message('P', 'A', "N0ABC", "ww", 16777217), 0, 0),
        message('b', 'y', "all", "eu", -3),
        message('T', 'Y', "ALL", "EU ", 1),
        withoutNul(),
        hostileTexts(),
        MessageRecord{},
    };
}

std::vector<DirectoryCase> directoryCases() {
    return {
        {"edge values and hostile texts, a trailing piece", FileState::records, edgeMessages(),
         100},
        {"realistic", FileState::records, samples::realisticMessages(120, 7), 0},
        {"realistic, more lines than one write takes", FileState::records,
         samples::realisticMessages(8000, 11), 0},
        {"one message, a trailing piece of one byte",
         FileState::records,
         {samples::message('P', 'F')},
         1},
        {"header only, a trailing piece", FileState::records, {}, 193},
        {"empty file", FileState::empty, {}, 0},
    };
}

void makeDirectory(const DirectoryCase& c) {
    if (c.state == FileState::empty) std::ofstream("dirmes.sys");
    if (c.state == FileState::records) {
        samples::writeDirectory("dirmes.sys", c.messages, c.trailingBytes);
    }
}

// ---- What the test expects, worked out from the records --------------------------------------

template <std::size_t width>
std::string textOf(const Field<width>& field) {
    return {field.data(), ::strnlen(field.data(), width)};
}

std::string unicodeOf(const std::string& codes) {
    std::string text;
    for (char code : codes) {
        const auto value = static_cast<std::uint8_t>(code);
        text += value < 32 ? std::string(1, code) : cp437Utf8(value);
    }
    return text;
}

std::string caretOf(const std::string& codes) {
    std::string text;
    for (char code : codes) {
        const auto value = static_cast<std::uint8_t>(code);
        text += value < 32 ? "^"s + static_cast<char>(value + 64) : cp437Utf8(value);
    }
    return text;
}

const std::vector<std::string> fieldNames{"position", "type", "status", "number",
                                          "size",     "date", "from",   "from_bbs",
                                          "at_bbs",   "to",   "bid",    "title"};

// The fields in their order: numbers, and texts as code page 437 codes.
struct ExpectedField {
    bool isNumber;
    std::int64_t number;
    std::string codes;
};

// The one-byte fields end at a NUL like the others.
std::string textOf(const char& code) {
    return {&code, ::strnlen(&code, 1)};
}

std::vector<ExpectedField> expectedFields(std::int64_t position, const MessageRecord& r) {
    const auto number = [](std::int64_t value) { return ExpectedField{true, value, ""}; };
    const auto text = [](std::string codes) { return ExpectedField{false, 0, std::move(codes)}; };
    return {
        number(position),          text(textOf(r.type)),    text(textOf(r.status)),
        number(r.number),          number(r.size),          text(testing::libraryIsoDate(r.date)),
        text(textOf(r.sender)),    text(textOf(r.fromBbs)), text(textOf(r.atBbs)),
        text(textOf(r.recipient)), text(textOf(r.bid)),     text(textOf(r.title))};
}

json expectedObject(std::int64_t position, const MessageRecord& record) {
    json object = json::object();
    const std::vector<ExpectedField> fields = expectedFields(position, record);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        object[fieldNames[i]] =
            fields[i].isNumber ? json(fields[i].number) : json(unicodeOf(fields[i].codes));
    }
    return object;
}

std::vector<std::string> expectedColumns(std::int64_t position, const MessageRecord& record) {
    std::vector<std::string> columns;
    for (const ExpectedField& field : expectedFields(position, record)) {
        columns.push_back(field.isNumber ? std::to_string(field.number) : caretOf(field.codes));
    }
    return columns;
}

// The totals as F1 counts them, by the plain rules, in exact integers.
std::map<std::string, std::int64_t> expectedTotals(const std::vector<MessageRecord>& messages) {
    std::map<std::string, std::int64_t> totals{{"messages", 0},   {"bulletins", 0}, {"personal", 0},
                                               {"total_size", 0}, {"at_eu", 0},     {"at_ww", 0}};
    for (const char letter : "$FXYAK"s) totals["status "s + letter] = 0;
    for (const MessageRecord& m : messages) {
        totals["messages"] += 1;
        totals["bulletins"] += m.type == 'B';
        totals["personal"] += m.type == 'P';
        for (const char letter : "$FXYAK"s) totals["status "s + letter] += m.status == letter;
        totals["total_size"] += m.size;
        totals["at_eu"] += textOf(m.atBbs) == "EU";
        totals["at_ww"] += textOf(m.atBbs) == "WW";
    }
    return totals;
}

// ---- Running the program and checking the directory -----------------------------------------

// The directory as far as a run could change it: every name with its kind, size, time and bytes.
std::string directoryListing(const fs::path& directory) {
    std::ostringstream listing;
    for (const auto& entry : fs::directory_iterator(directory)) {
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        listing << entry.path().filename().string() << " " << status.st_mode << " "
                << status.st_size << " " << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec
                << "\n";
        if (S_ISREG(status.st_mode)) listing << testing::fileBytes(entry.path()) << "\n";
    }
    return listing.str();
}

// Runs vesk in the current directory; whatever it does, the directory must be as it was.
Finished runChecked(const std::vector<std::string>& arguments) {
    const std::string before = directoryListing(fs::current_path());
    Finished finished = runVesk(arguments);
    EXPECT_EQ(directoryListing(fs::current_path()), before) << "the run changed the directory";
    return finished;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> parts{""};
    for (char c : line) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Line feeds end the lines and, in the text form, tabs part the columns: no other control code
// may reach the reader.
bool hasRawControl(const std::string& text, const std::string& separators = "\n") {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 32 && separators.find(c) == std::string::npos) {
            return true;
        }
    }
    return false;
}

// ---- --stats -----------------------------------------------------------------------------------

std::map<std::string, std::int64_t> totalsFromJson(const json& object) {
    std::map<std::string, std::int64_t> totals;
    for (const auto& [key, value] : object.items()) {
        if (key == "types" || key == "statuses") continue;
        if (key == "status") {
            for (const auto& [letter, count] : value.items()) {
                totals["status " + letter] = count.get<std::int64_t>();
            }
        } else {
            totals[key] = value.get<std::int64_t>();
        }
    }
    return totals;
}

// The count of each letter of one field, the letter written by `form`; NUL as the empty text.
std::map<std::string, std::int64_t> expectedLetters(const std::vector<MessageRecord>& messages,
                                                    char MessageRecord::*letter,
                                                    std::string (*form)(const std::string&)) {
    std::map<std::string, std::int64_t> counts;
    for (const MessageRecord& m : messages) {
        const char code = m.*letter;
        counts[code == '\0' ? ""s : form(std::string(1, code))] += 1;
    }
    return counts;
}

std::map<std::string, std::int64_t> lettersFromJson(const json& object) {
    std::map<std::string, std::int64_t> counts;
    for (const auto& [letter, count] : object.items()) counts[letter] = count.get<std::int64_t>();
    return counts;
}

// The lines of the text form: the totals, a "type X" line for every type, and a "status X" line
// for every status that F1's six lines do not count already.
std::map<std::string, std::int64_t> expectedTextFigures(
    const std::vector<MessageRecord>& messages) {
    std::map<std::string, std::int64_t> figures = expectedTotals(messages);
    const auto label = [](const std::string& head, const std::string& letter) {
        return letter.empty() ? head : head + " " + letter;
    };
    for (const auto& [letter, count] : expectedLetters(messages, &MessageRecord::type, caretOf)) {
        figures[label("type", letter)] = count;
    }
    for (const auto& [letter, count] : expectedLetters(messages, &MessageRecord::status, caretOf)) {
        if (letter.size() != 1 || "$FXYAK"s.find(letter) == std::string::npos) {
            figures[label("status", letter)] = count;
        }
    }
    return figures;
}

// "total size  123" and "to EU  4" name the same totals as the JSON keys.
std::map<std::string, std::int64_t> totalsFromText(const std::string& text, std::size_t& widths) {
    std::map<std::string, std::int64_t> totals;
    std::set<std::size_t> lineWidths;
    for (const std::string& line : linesOf(text)) {
        lineWidths.insert(line.size());
        const std::size_t cut = line.find_last_of(' ');
        std::string label = line.substr(0, line.find_last_not_of(' ', cut) + 1);
        if (label == "total size") label = "total_size";
        if (label == "to EU") label = "at_eu";
        if (label == "to WW") label = "at_ww";
        totals[label] = std::stoll(line.substr(cut + 1));
    }
    widths = lineWidths.size();
    return totals;
}

TEST(ScriptStats, TheTotalsOfF1InExactIntegers) {
    for (const DirectoryCase& c : directoryCases()) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        makeDirectory(c);
        const auto expected = expectedTotals(c.messages);

        const Finished asJson = runChecked({"--stats", "--json"});
        EXPECT_EQ(asJson.status, 0);
        EXPECT_EQ(asJson.err, "");
        ASSERT_EQ(linesOf(asJson.out).size(), 1u) << asJson.out;
        const json object = json::parse(asJson.out);
        EXPECT_EQ(totalsFromJson(object), expected);
        std::vector<std::string> keys;
        for (const auto& item : object.items()) keys.push_back(item.key());
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"at_eu", "at_ww", "bulletins", "messages", "personal",
                                            "status", "statuses", "total_size", "types"}));
        EXPECT_EQ(lettersFromJson(object["types"]),
                  expectedLetters(c.messages, &MessageRecord::type, unicodeOf));
        EXPECT_EQ(lettersFromJson(object["statuses"]),
                  expectedLetters(c.messages, &MessageRecord::status, unicodeOf));

        const Finished asText = runChecked({"--stats"});
        EXPECT_EQ(asText.status, 0);
        std::size_t widths = 0;
        EXPECT_EQ(totalsFromText(asText.out, widths), expectedTextFigures(c.messages))
            << asText.out;
        EXPECT_EQ(widths, 1u) << "the values stand in one column:\n" << asText.out;
    }
}

// The count of every type and every status adds up to the number of messages, on a directory of
// letters F1 does not count.
TEST(ScriptStats, EveryTypeAndStatusAddsUpToTheMessages) {
    ScratchDirectory scratch;
    std::vector<MessageRecord> messages = samples::realisticMessages(999, 1);
    const std::vector<MessageRecord> edges = edgeMessages();
    messages.insert(messages.end(), edges.begin(), edges.end());
    samples::writeDirectory("dirmes.sys", messages);
    const json object = json::parse(runChecked({"--stats", "--json"}).out);
    for (const char* key : {"types", "statuses"}) {
        SCOPED_TRACE(key);
        std::int64_t sum = 0;
        for (const auto& item : object[key].items()) sum += item.value().get<std::int64_t>();
        EXPECT_EQ(sum, object["messages"].get<std::int64_t>());
    }
    for (const char* letter : {"N", "D", "H", "", "y", "\u001b"}) {
        EXPECT_TRUE(object["statuses"].contains(letter)) << letter << " in " << object["statuses"];
    }
}

// The edge values make the exact total differ from F1's single-precision one.
TEST(ScriptStats, TotalSizeBeyondSinglePrecision) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", edgeMessages());
    const auto expected = expectedTotals(edgeMessages());
    float single = 0;
    for (const MessageRecord& m : edgeMessages()) single += static_cast<float>(m.size);
    ASSERT_NE(static_cast<std::int64_t>(single), expected.at("total_size"));
    EXPECT_EQ(json::parse(runChecked({"--stats", "--json"}).out)["total_size"],
              expected.at("total_size"));
}

// Past what the screen's single-precision counter can count (the screen refuses it with code 9),
// the script counts on exactly. A sparse file stands in for such a directory.
TEST(ScriptStats, ADirectoryTooLargeForTheScreenIsCountedExactly) {
    ScratchDirectory scratch;
    constexpr std::int64_t records = 16777215;
    std::ofstream("dirmes.sys").close();
    fs::resize_file("dirmes.sys", static_cast<std::uintmax_t>(records) * recordLength);
    const Finished counted = runVesk({"--stats", "--json"});
    EXPECT_EQ(counted.status, 0) << counted.err;
    EXPECT_EQ(json::parse(counted.out)["messages"], records - 1);
}

// ---- --list and --show -------------------------------------------------------------------------

TEST(ScriptList, JsonLinesParsedBackFieldByField) {
    for (const DirectoryCase& c : directoryCases()) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        makeDirectory(c);
        const Finished listed = runChecked({"--list", "--json"});
        EXPECT_EQ(listed.status, 0);
        EXPECT_EQ(listed.err, "");
        EXPECT_FALSE(hasRawControl(listed.out));
        const std::vector<std::string> lines = linesOf(listed.out);
        ASSERT_EQ(lines.size(), c.messages.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "line " << i + 1);
            const json parsed = json::parse(lines[i]);
            const json expected = expectedObject(static_cast<std::int64_t>(i + 1), c.messages[i]);
            std::vector<std::string> keys;
            for (const auto& item : parsed.items()) keys.push_back(item.key());
            std::vector<std::string> sortedNames = fieldNames;
            std::sort(sortedNames.begin(), sortedNames.end());
            EXPECT_EQ(keys, sortedNames);
            for (const std::string& name : fieldNames) {
                EXPECT_EQ(parsed[name], expected[name]) << name;
            }
        }
    }
}

// The keys stand in the order of the fields, so that a line reads like the text form.
TEST(ScriptList, JsonKeysInTheOrderOfTheFields) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", {samples::message('B', '$')});
    const std::string line = runChecked({"--list", "--json"}).out;
    std::size_t place = 0;
    for (const std::string& name : fieldNames) {
        const std::size_t found = line.find("\"" + name + "\":", place);
        ASSERT_NE(found, std::string::npos) << name << " out of order in " << line;
        place = found;
    }
}

// The control codes come out escaped by the JSON writer, never as themselves.
TEST(ScriptList, ControlCodesAreEscapedInJson) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", {hostileTexts()});
    const std::string line = runChecked({"--list", "--json"}).out;
    for (const char* escaped :
         {R"("type":"\u0007")", R"("status":"\u001b")", R"("to":"\u001b[31m")",
          R"(\u0007bell\u001b[2J\tTab\r\nCR)"
          "⌂Ç¢\u00A0 end",
          R"("bid":"\u000e\u000f\u001f")", R"("from_bbs":"╔═╗")"}) {
        EXPECT_NE(line.find(escaped), std::string::npos) << escaped << " not in " << line;
    }
}

// A NUL type or status is an empty text, as a longer field cut at its NUL is.
TEST(ScriptList, NulTypeAndStatusAreEmpty) {
    ScratchDirectory scratch;
    MessageRecord record = samples::message('B', '$', "ALL", "WW");
    record.type = '\0';
    record.status = '\0';
    samples::writeDirectory("dirmes.sys", {record});
    const std::string line = runChecked({"--list", "--json"}).out;
    EXPECT_NE(line.find(R"({"position":1,"type":"","status":"",)"), std::string::npos) << line;
    EXPECT_EQ(line.find("\\u0000"), std::string::npos) << line;
    EXPECT_TRUE(runChecked({"--list"}).out.starts_with("1\t\t\t")) << "empty columns";
    EXPECT_NE(runChecked({"--show", "1"}).out.find("\ntype      \nstatus    \n"),
              std::string::npos);
}

// The lines of --list go out in chunks as the records are read: the peak memory of a list of many
// messages is that of a list of few, not the size of the list.
TEST(ScriptList, MemoryStaysFlatWhateverTheDirectorysSize) {
    ScratchDirectory scratch;
    fs::create_directory("few");
    fs::create_directory("many");
    // Made by the generator's own program, so that this process stays small: the peak of a child
    // also counts the pages it had from its parent before it started the program.
    for (const auto& [directory, count] : {std::pair{"few", "100"}, std::pair{"many", "100000"}}) {
        ASSERT_EQ(testing::run({VESK_SAMPLE_BINARY, "--messages", count,
                                std::string{directory} + "/dirmes.sys"})
                      .status,
                  0);
    }
    const auto peakOf = [](const char* directory) {
        long peak = 0;
        for (const bool asJson : {false, true}) {
            std::vector<std::string> arguments{"-C", directory, "--list"};
            if (asJson) arguments.emplace_back("--json");
            const Finished listed =
                runVesk(arguments, testing::Stream::nothing, testing::Stream::nothing);
            EXPECT_EQ(listed.status, 0);
            peak = std::max(peak, listed.peakKilobytes);
        }
        return peak;
    };
    const long few = peakOf("few");
    const long many = peakOf("many");
    // The list of many messages alone is over 20 MB.
    EXPECT_LT(many - few, 8 * 1024)
        << "peak " << few << " KiB for 100 messages, " << many << " KiB for 100,000";
}

TEST(ScriptList, TextRowsTabSeparatedWithCaretControls) {
    for (const DirectoryCase& c : directoryCases()) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        makeDirectory(c);
        const Finished listed = runChecked({"--list"});
        EXPECT_EQ(listed.status, 0);
        EXPECT_EQ(listed.err, "");
        EXPECT_FALSE(hasRawControl(listed.out, "\n\t"));
        const std::vector<std::string> lines = linesOf(listed.out);
        ASSERT_EQ(lines.size(), c.messages.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "line " << i + 1);
            EXPECT_EQ(split(lines[i], '\t'),
                      expectedColumns(static_cast<std::int64_t>(i + 1), c.messages[i]));
        }
    }
}

TEST(ScriptShow, FirstAndLastMessageEveryField) {
    for (const DirectoryCase& c : directoryCases()) {
        if (c.messages.empty()) continue;
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        makeDirectory(c);
        const auto last = static_cast<std::int64_t>(c.messages.size());
        for (const std::int64_t position : {std::int64_t{1}, last}) {
            SCOPED_TRACE(position);
            const MessageRecord& record = c.messages[static_cast<std::size_t>(position - 1)];
            const Finished asJson = runChecked({"--show", std::to_string(position), "--json"});
            EXPECT_EQ(asJson.status, 0);
            EXPECT_EQ(asJson.err, "");
            EXPECT_EQ(json::parse(asJson.out), expectedObject(position, record));

            const Finished asText = runChecked({"--show", std::to_string(position)});
            EXPECT_EQ(asText.status, 0);
            const std::vector<std::string> columns = expectedColumns(position, record);
            std::string expected;
            for (std::size_t i = 0; i < fieldNames.size(); ++i) {
                std::string label = fieldNames[i];
                label.resize(10, ' ');
                expected += label + columns[i] + "\n";
            }
            EXPECT_EQ(asText.out, expected);
        }
    }
}

TEST(ScriptShow, OutsideTheDirectoryIsStatusTwo) {
    for (const DirectoryCase& c : directoryCases()) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        makeDirectory(c);
        const std::string count = std::to_string(c.messages.size());
        for (const std::string& position :
             {"0"s, std::to_string(c.messages.size() + 1), "99999999999999999999"s}) {
            SCOPED_TRACE(position);
            for (const bool asJson : {false, true}) {
                std::vector<std::string> arguments{"--show", position};
                if (asJson) arguments.push_back("--json");
                const Finished refused = runChecked(arguments);
                EXPECT_EQ(refused.status, 2);
                EXPECT_EQ(refused.out, "");
                EXPECT_EQ(refused.err, "vesk: no message " + position +
                                           " in dirmes.sys, which holds " + count + "\n");
            }
        }
    }
}

// '#N' takes the first message whose number is N, from the start, as the browser's number prompt
// finds it; the position it stands at is the one shown.
TEST(ScriptShow, ByMessageNumberTheFirstThatHasIt) {
    ScratchDirectory scratch;
    std::vector<MessageRecord> messages;
    for (const std::int32_t number : {7, 500, 9, 500, 70}) {
        MessageRecord record = samples::message('B', 'N', "ALL");
        record.number = number;
        messages.push_back(record);
    }
    samples::writeDirectory("dirmes.sys", messages);
    const struct {
        std::string target;
        std::int64_t position;
    } cases[] = {{"#7", 1}, {"#500", 2}, {"#9", 3}, {"#70", 5}, {"#0070", 5}, {"3", 3}, {"5", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const Finished shown = runChecked({"--show", c.target, "--json"});
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(json::parse(shown.out)["position"], c.position);
    }
    for (const std::string& missing : {"#8"s, "#99999999999999999999"s}) {
        const Finished refused = runChecked({"--show", missing});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "vesk: no message number " + missing.substr(1) + " in dirmes.sys\n");
    }
}

// ---- --survey ----------------------------------------------------------------------------------

// Sixty active bulletins' texts and more: enough for two pages of F2, copies, texts of six bytes
// and of seven without NUL, controls and upper-half codes, and records the survey passes over.
// The controls are of those the screen shows as glyphs (a bell or a line feed acts there instead),
// so that the pages can be read back cell for cell.
std::vector<MessageRecord> surveyMessages() {
    using samples::message;
    std::vector<MessageRecord> messages;
    for (int i = 0; i < 60; ++i) {
        const std::string text = "R" + std::to_string(59 - i);
        messages.push_back(message('B', i % 2 == 0 ? '$' : 'F', text));
        if (i % 7 == 0) messages.push_back(message('B', 'Y', text));
    }
    for (const std::string& text :
         {"ALL"s, "SIXSIX"s, "SEVENTH"s,
          "\x0E"
          "BEL"s,
          "\x1B[2J"s, "\x80\x9B\xFF"s, "a\x01z"s, "ALL"s, "all"s, "N\x7F"s}) {
        messages.push_back(message('B', 'N', text));
    }
    for (const char* passedOver : {"STATUSA", "STATUSK"}) {
        messages.push_back(message('B', passedOver[6], passedOver));
    }
    messages.push_back(message('P', '$', "PERSON"));
    messages.push_back(message('b', '$', "LOWERB"));
    messages.push_back(message('B', '$', ""));
    return messages;
}

std::string zoneCodes(const TextScreen& screen, int row, int column) {
    std::string codes;
    for (int c = column; c < column + 14 && c <= screenColumns; ++c) {
        codes += static_cast<char>(cellAt(screen, row, c).character);
    }
    return codes.substr(0, codes.find_last_not_of(' ') + 1);
}

// What F2 lists, read off its pages: the texts in the print zones from row 7, page after page,
// up to the page with the count line.
std::vector<std::string> screenSurvey(std::size_t& counted) {
    std::vector<std::string> keys{testing::functionKey(2)};
    keys.insert(keys.end(), 10, key('x'));
    HeadlessConsole console(keys);
    testing::runScript(console);
    std::vector<std::string> texts;
    for (std::size_t f = 1; f < console.frames().size(); ++f) {
        const TextScreen& page = console.frames()[f];
        for (int row = 7; row <= 16; ++row) {
            for (int column = 1; column <= 57; column += 14) {
                const std::string codes = zoneCodes(page, row, column);
                if (!codes.empty()) texts.push_back(codes);
            }
        }
        const std::string countRow = rowText(page, 22);
        if (countRow.starts_with("Found")) {
            counted = std::stoul(countRow.substr(5));
            break;
        }
    }
    return texts;
}

// The texts F2 lists, in byte order whatever order the system's sort gave them on the screen.
TEST(ScriptSurvey, WhatF2ListsInByteOrder) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", surveyMessages(), 50);
    std::size_t counted = 0;
    std::vector<std::string> screen = screenSurvey(counted);
    ASSERT_GT(screen.size(), 50u) << "the fixture must fill more than one page";
    ASSERT_EQ(counted, screen.size());
    std::sort(screen.begin(), screen.end());

    const Finished asJson = runChecked({"--survey", "--json"});
    EXPECT_EQ(asJson.status, 0);
    EXPECT_EQ(asJson.err, "");
    EXPECT_FALSE(hasRawControl(asJson.out));
    std::vector<std::string> expectedJson;
    std::string expectedText;
    for (const std::string& codes : screen) {
        expectedJson.push_back(unicodeOf(codes));
        expectedText += caretOf(codes) + "\n";
    }
    EXPECT_EQ(json::parse(asJson.out), json(expectedJson));

    const Finished asText = runChecked({"--survey"});
    EXPECT_EQ(asText.status, 0);
    EXPECT_EQ(asText.out, expectedText);
}

// Texts that the system's sort, reading lines, would split, join or lose: each comes out once,
// exactly as the record holds it (its first six bytes), in byte order.
TEST(ScriptSurvey, EveryTextExactlyWhateverItsBytes) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", testing::bulletinsTo({"AB\nCDEF", "ZZ\rQQ", "ALL",
                                                                "XYZ\nW", "\x80\xff\x1b[2J"}));
    const std::vector<std::string> expected{"AB\nCDE", "ALL", "XYZ\nW", "ZZ\rQQ",
                                            "\x80\xff\x1b[2J"};
    std::vector<std::string> expectedJson;
    std::string expectedText;
    for (const std::string& codes : expected) {
        expectedJson.push_back(unicodeOf(codes));
        expectedText += caretOf(codes) + "\n";
    }
    const Finished asJson = runChecked({"--survey", "--json"});
    EXPECT_EQ(asJson.status, 0) << asJson.err;
    EXPECT_EQ(json::parse(asJson.out), json(expectedJson));
    const Finished asText = runChecked({"--survey"});
    EXPECT_EQ(asText.status, 0) << asText.err;
    EXPECT_EQ(asText.out, expectedText);
}

TEST(ScriptSurvey, NothingToListGivesNothing) {
    const std::vector<DirectoryCase> cases{
        {"empty file", FileState::empty, {}, 0},
        {"only passed over",
         FileState::records,
         {samples::message('B', 'A'), samples::message('P', '$'), samples::message('B', '$', "")},
         10},
    };
    for (const DirectoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        makeDirectory(c);
        const Finished asText = runChecked({"--survey"});
        EXPECT_EQ(asText.status, 0);
        EXPECT_EQ(asText.out, "");
        EXPECT_EQ(asText.err, "");
        const Finished asJson = runChecked({"--survey", "--json"});
        EXPECT_EQ(asJson.status, 0);
        EXPECT_EQ(asJson.out, "[]\n");
    }
}

// ---- JSON in every mode ------------------------------------------------------------------------

// Every JSON answer is compact, one object or array a line, so that answers can be appended to a
// JSON Lines log: --list gives a line a message, the other modes one line.
TEST(ScriptJson, OneCompactLineAnObject) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(25, 6));
    const struct {
        std::vector<std::string> arguments;
        std::size_t lines;
    } cases[] = {
        {{"--stats", "--json"}, 1},     {{"--survey", "--json"}, 1},
        {{"--show", "1", "--json"}, 1}, {{"--show", "25", "--json"}, 1},
        {{"--list", "--json"}, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        const Finished answer = runChecked(c.arguments);
        EXPECT_EQ(answer.status, 0);
        EXPECT_TRUE(answer.out.ends_with("\n"));
        const std::vector<std::string> lines = linesOf(answer.out);
        EXPECT_EQ(lines.size(), c.lines) << answer.out;
        for (const std::string& line : lines) {
            EXPECT_EQ(nlohmann::ordered_json::parse(line).dump(), line) << "not compact";
        }
    }
}

// ---- -C ----------------------------------------------------------------------------------------

// Every mode answers for DIR as it would inside it, whether DIR is named from here or from the
// root.
TEST(ScriptDirectory, RelativeAndAbsoluteGiveTheAnswersOfInside) {
    ScratchDirectory scratch;
    fs::create_directories("server/bbs");
    const fs::path inside = fs::current_path() / "server/bbs";
    samples::writeDirectory(inside / "dirmes.sys", samples::realisticMessages(30, 3), 20);
    const std::vector<std::vector<std::string>> modes{
        {"--stats"}, {"--stats", "--json"}, {"--survey"}, {"--list", "--json"}, {"--show", "30"}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode[0]);
        fs::current_path(inside);
        const Finished there = runChecked(mode);
        ASSERT_EQ(there.status, 0);
        fs::current_path(scratch.path());
        for (const std::vector<std::string>& place :
             {std::vector<std::string>{"-C", "server/bbs"},
              std::vector<std::string>{"-C", "server", "-C", "bbs"},
              std::vector<std::string>{"-C", inside.string()}}) {
            std::vector<std::string> arguments = place;
            arguments.insert(arguments.end(), mode.begin(), mode.end());
            const Finished here = runChecked(arguments);
            EXPECT_EQ(here.status, 0);
            EXPECT_EQ(here.out, there.out) << place.back();
            EXPECT_EQ(here.err, "");
        }
    }
}

// A terminal on either stream changes nothing: the modes never take it over nor ask it anything.
TEST(ScriptTerminal, ATerminalOnInputOrOutputIsLeftAlone) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(20, 4));
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--stats"}, std::vector<std::string>{"--list", "--json"}}) {
        SCOPED_TRACE(mode[0]);
        const Finished piped = runVesk(mode);
        const Finished fromTerminal = runVesk(mode, testing::Stream::terminal);
        EXPECT_EQ(fromTerminal.status, 0);
        EXPECT_EQ(fromTerminal.out, piped.out);
        EXPECT_EQ(fromTerminal.err, "");
        const Finished toTerminal =
            runVesk(mode, testing::Stream::terminal, testing::Stream::terminal);
        EXPECT_EQ(toTerminal.status, 0);
        EXPECT_EQ(toTerminal.err, "");
    }
}

// ---- Failures ----------------------------------------------------------------------------------

const std::vector<std::vector<std::string>> everyMode{
    {"--stats"}, {"--survey", "--json"}, {"--list"}, {"--show", "1", "--json"}};

void expectRefusal(const std::vector<std::string>& arguments, int status, const std::string& err) {
    const Finished refused = runChecked(arguments);
    EXPECT_EQ(refused.status, status);
    EXPECT_EQ(refused.err, err);
    EXPECT_EQ(refused.out, "");
}

TEST(ScriptFailures, DirectoryFileThatIsNoFile) {
    const struct {
        const char* name;
        void (*make)();
    } cases[] = {
        {"a directory", [] { fs::create_directory("dirmes.sys"); }},
        {"a FIFO", [] { ::mkfifo("dirmes.sys", 0644); }},
        {"a link to a directory",
         [] {
             fs::create_directory("elsewhere");
             fs::create_directory_symlink("elsewhere", "dirmes.sys");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        c.make();
        for (const auto& mode : everyMode) {
            SCOPED_TRACE(mode[0]);
            expectRefusal(mode, 75, "vesk: dirmes.sys: not a regular file\n");
        }
    }
}

// A script run where the server keeps no index (a cron job in the wrong directory) fails, so
// that monitoring sees a failed scrape rather than a server without messages; a link that leads
// nowhere is no file either. Nothing is made in its place.
TEST(ScriptFailures, NoDirectoryFile) {
    const std::vector<std::vector<std::string>> modes{
        {"--stats"},          {"--stats", "--json"},     {"--stats", "--openmetrics"},
        {"--survey"},         {"--survey", "--json"},    {"--list"},
        {"--list", "--json"}, {"--list", "--type", "B"}, {"--show", "1"},
        {"--count-by", "to"}};
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a dangling link" : "no file");
        ScratchDirectory scratch;
        if (link) fs::create_symlink("nowhere", "dirmes.sys");
        for (const auto& mode : modes) {
            SCOPED_TRACE(mode[0]);
            expectRefusal(mode, 53, "vesk: dirmes.sys: No such file or directory\n");
        }
        EXPECT_FALSE(fs::exists("nowhere"));
    }
}

// Standard output that is the directory file, by its own name, through a symbolic link or under a
// second name, is refused before a byte is written: the file stays as it was.
TEST(ScriptFailures, OutputIntoTheDirectoryFile) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(30, 4));
    fs::create_symlink("dirmes.sys", "link");
    fs::create_hard_link("dirmes.sys", "second");
    const std::string before = testing::fileBytes("dirmes.sys");
    std::vector<std::vector<std::string>> modes = everyMode;
    modes.push_back({"--list", "--json"});
    modes.push_back({"--follow"});
    modes.push_back({"--count-by", "to"});
    modes.push_back({"--help"});
    for (const char* into : {"dirmes.sys", "link", "second"}) {
        for (const auto& mode : modes) {
            SCOPED_TRACE(std::string{into} + " " + mode[0]);
            // Under a file-size limit, so that a run that is not refused cannot fill the disk.
            std::string line = "ulimit -f 2048; exec " + std::string{VESK_BINARY};
            for (const std::string& argument : mode) line += " " + argument;
            const Finished refused = testing::run({"sh", "-c", line + " >> " + into});
            EXPECT_EQ(refused.status, 2);
            EXPECT_EQ(refused.err, "vesk: dirmes.sys: the output is the input file\n");
            EXPECT_TRUE(testing::fileBytes("dirmes.sys") == before) << "the file was written";
        }
    }
    // Another file beside it is written as ever.
    EXPECT_EQ(testing::run({"sh", "-c", std::string{VESK_BINARY} + " --list >> other"}).status, 0);
    EXPECT_GT(fs::file_size("other"), 0u);
}

// A user cannot read a file of their own without read permission; root reads any file, so as root
// the program runs as nobody on a file only its owner may read.
TEST(ScriptFailures, UnreadableDirectoryFile) {
    ScratchDirectory scratch;
    fs::permissions(scratch.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    samples::writeDirectory("dirmes.sys", {samples::message('B', '$')});
    const bool root = ::geteuid() == 0;
    fs::permissions("dirmes.sys",
                    root ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::owner_write);
    for (const auto& mode : everyMode) {
        SCOPED_TRACE(mode[0]);
        std::vector<std::string> command{VESK_BINARY};
        if (root) {
            command.insert(command.begin(),
                           {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        command.insert(command.end(), mode.begin(), mode.end());
        const Finished refused = testing::run(command);
        EXPECT_EQ(refused.status, 75);
        EXPECT_EQ(refused.err, "vesk: dirmes.sys: Permission denied\n");
        EXPECT_EQ(refused.out, "");
    }
}

TEST(ScriptFailures, DirectoryThatCannotBeEntered) {
    ScratchDirectory scratch;
    { std::ofstream("plain") << "x"; }
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"-C", "missing", "--stats"}, "vesk: cannot enter 'missing': No such file or directory\n"},
        {{"-C", "plain", "--list"}, "vesk: cannot enter 'plain': Not a directory\n"},
        // The full screen too: the directory is refused before any terminal is looked for.
        {{"-C", "missing"}, "vesk: cannot enter 'missing': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        expectRefusal(c.arguments, 2, c.err);
    }
}

// A directory holding a program of the given name that writes one line on standard error and
// fails, or stands for a sort that is not there.
// --survey sorts by itself, writes no file and takes no lock: no sort on PATH, a sort that
// would fail, no temporary directory, or another copy's survey in progress in the directory
// change nothing of its answer.
TEST(ScriptSurvey, NeedsNoSortNoTemporaryDirectoryAndNoLock) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", surveyMessages(), 50);
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "sort") << "#!/bin/sh\n: > '" << (bin / "ran").string() << "'\nexit 2\n";
    fs::permissions(bin / "sort", fs::perms::owner_all);
    const Finished plain = runChecked({"--survey", "--json"});
    ASSERT_EQ(plain.status, 0);
    const struct {
        const char* name;
        std::string setting;
    } cases[] = {
        {"no sort on PATH", "PATH=/nonexistent"},
        {"a sort that fails", "PATH=" + bin.string()},
        {"no temporary directory", "TMPDIR=/nonexistent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Finished answered =
            testing::run({"env", c.setting, VESK_BINARY, "--survey", "--json"});
        EXPECT_EQ(answered.status, 0);
        EXPECT_EQ(answered.err, "");
        EXPECT_EQ(answered.out, plain.out);
    }
    EXPECT_FALSE(fs::exists(bin / "ran")) << "sort was run";
    const std::optional<DirectoryLock> held = lockDirectory(surveyLockName).lock;
    ASSERT_TRUE(held.has_value());
    const Finished locked = runVesk({"--survey", "--json"});
    EXPECT_EQ(locked.status, 0);
    EXPECT_EQ(locked.out, plain.out);
}

// The help and the version too: a text lost is never a success.
TEST(ScriptFailures, StandardOutputThatIsFull) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(50, 5));
    std::vector<std::vector<std::string>> modes = everyMode;
    modes.push_back({"--help"});
    modes.push_back({"--version"});
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode[0]);
        std::string line = std::string{VESK_BINARY};
        for (const std::string& argument : mode) line += " " + argument;
        const Finished refused = testing::run({"sh", "-c", line + " > /dev/full"});
        EXPECT_EQ(refused.status, 61);
        EXPECT_EQ(refused.err, "vesk: standard output: No space left on device\n");
    }
}

// Standard output a pipe that someone else made non-blocking, whose reader comes late: every
// line arrives all the same, as through a blocking pipe.
Finished runIntoNonBlockingPipe(const std::vector<std::string>& arguments) {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    std::vector<std::string> command{VESK_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    pid_t child = 0;
    const int started = posix_spawn(&child, VESK_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    Finished finished;
    if (started == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        finished.out = testing::readAll(ends[0]);
        finished.status = testing::awaitExit(child);
    }
    ::close(ends[0]);
    return finished;
}

TEST(ScriptOutput, ANonBlockingPipeWaitsForItsReader) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(8000, 11));
    const std::vector<std::vector<std::string>> modes{{"--list"}, {"--list", "--json"}};
    for (const std::vector<std::string>& mode : modes) {
        SCOPED_TRACE(mode.back());
        const Finished blocking = runVesk(mode);
        ASSERT_EQ(blocking.status, 0);
        ASSERT_GT(blocking.out.size(), 4u * 65536u) << "more than a pipe holds";
        const Finished late = runIntoNonBlockingPipe(mode);
        EXPECT_EQ(late.status, 0);
        EXPECT_TRUE(late.out == blocking.out)
            << late.out.size() << " bytes of " << blocking.out.size();
    }
}

// The exit status of the program run under a limit of `kilobytes` of address space; 127 when it
// could not even be loaded.
int statusWithin(long kilobytes, const std::string& arguments) {
    const std::string line = "ulimit -v " + std::to_string(kilobytes) + "; exec " +
                             std::string{VESK_BINARY} + " " + arguments + " > /dev/null";
    return testing::run({"sh", "-c", line}).status;
}

// Memory that runs out while the list's workers start, each start needing its batch and its
// thread's stack, is "Out of memory" as everywhere else, or the list with fewer workers; never an
// abort. The limits are swept up from the least in which --stats answers: below it not even an
// exception can be thrown.
TEST(ScriptFailures, MemoryRunsOutAsTheListsWorkersStart) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "not under the sanitizers, which reserve more address space than any limit";
#endif
    if (VESK_UNDER_EMULATOR) {
        // The limit would bind qemu-user itself, which reserves the guest's whole address space.
        GTEST_SKIP() << "under qemu-user, ulimit -v limits the emulator, not the program";
    }
    ScratchDirectory scratch;
    // Large enough for two workers where there are the processors (a small list takes none).
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(2 * 32 * blockRecords, 3));
    long floor = 4096;
    while (floor < 65536 && statusWithin(floor, "--stats") != 0) floor += 128;
    ASSERT_LT(floor, 65536) << "--stats never answered";
    std::set<int> statuses;
    for (long kilobytes = floor; kilobytes <= floor + 24 * 1024; kilobytes += 256) {
        SCOPED_TRACE(::testing::Message() << "ulimit -v " << kilobytes);
        const int status = statusWithin(kilobytes, "--list");
        EXPECT_TRUE(status == 0 || status == 7) << status;
        statuses.insert(status);
    }
    EXPECT_EQ(statuses, (std::set<int>{0, 7})) << "the limits reach both sides";
}

// A write past a file-size limit fails as a full disk does, with the file named; it does not kill
// the program.
TEST(ScriptFailures, FileSizeLimit) {
    struct Case {
        std::vector<std::string> mode;
        std::string err;
    };
    const Case cases[] = {
        {{"--list"}, "vesk: standard output: File too large\n"},
        {{"--list", "--json"}, "vesk: standard output: File too large\n"},
        {{"--survey"}, "vesk: standard output: File too large\n"},
    };
    ScratchDirectory scratch;
    // Records and texts enough to pass 512 bytes of output in each mode.
    std::vector<MessageRecord> messages;
    for (int i = 0; i < 200; ++i) messages.push_back(samples::message('B', 'N', std::to_string(i)));
    samples::writeDirectory("dirmes.sys", messages);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode[0]);
        std::string line = "ulimit -f 1; exec " + std::string{VESK_BINARY};
        for (const std::string& argument : c.mode) line += " " + argument;
        const Finished refused = testing::run({"sh", "-c", line + " > out"});
        EXPECT_EQ(refused.status, 61);
        EXPECT_EQ(refused.err, c.err);
    }
}

}  // namespace
}  // namespace vesk
