// Writes the seed corpora of the fuzz targets: realistic and hostile records, and small directories
// with key scripts that visit every view.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample_records.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vesk;

void writeSeed(const fs::path& folder, int number, const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / ("seed-" + std::to_string(number)), std::ios::binary) << bytes;
}

std::string recordBytes(const MessageRecord& record) {
    const RecordBuffer buffer = samples::encodeRecord(record);
    return {buffer.data(), buffer.size()};
}

std::string messageBytes(const std::vector<MessageRecord>& records) {
    std::string bytes;
    for (const MessageRecord& record : records) bytes += recordBytes(record);
    return bytes;
}

std::string headerBytes() {
    const RecordBuffer header = samples::headerRecord();
    return {header.data(), header.size()};
}

std::string directoryBytes(int messages, int trailing) {
    return headerBytes() + messageBytes(samples::realisticMessages(messages, 7)) +
           std::string(static_cast<std::size_t>(trailing), 'B');
}

// Messages whose texts hold the bytes that act as controls on the screen, escape sequences and
// bytes above 127, with fields that run to their end without a NUL.
std::vector<MessageRecord> hostileMessages() {
    const std::string controls = "\a\t\n\v\f\r\x1c\x1d\x1e\x1f";
    const std::string escapes = "\x1b]0;title\a\x1b[2J\x1b[31m\x1b[?1049l\x9b\xff";
    std::vector<MessageRecord> records;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        MessageRecord record = samples::message('B', 'N', controls.substr(i, 1) + "ALL");
        record.title = samples::field<81>(std::string(i * 7, 'T') + controls.substr(i) + escapes);
        record.bid = samples::field<13>(std::string(13, controls[i]));
        record.type = i % 3 == 0 ? controls[i] : 'B';
        records.push_back(record);
    }
    return records;
}

// Key indices into the fuzzer's alphabet: 0 F1, 1 F2, 2 F3, 3 ESC, 4-9 the browser's keys.
const std::vector<std::vector<char>> scripts{
    {0, 13}, {1, 13, 13}, {2, 4, 6, 7, 9, 8, 5, 3}, {0, 3}, {1, 3, 2, 9, 4, 3}, {11, 12, 2, 10, 3},
};
const std::vector<char> browseAll{2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 8, 9, 3, 1, 13, 0, 13};

// More different "To" texts than a survey page holds, so that the page prompt is reached.
std::vector<MessageRecord> surveyOfTwoPages() {
    std::vector<MessageRecord> records;
    for (int i = 0; i < 56; ++i) {
        records.push_back(samples::message('B', 'N', "T" + std::to_string(100 + i)));
    }
    return records;
}
const std::vector<std::vector<char>> pageScripts{{1, 13, 13, 3}, {1, 3, 1, 12, 12, 0, 13}};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path root = argv[1];
    int number = 0;
    for (const MessageRecord& record : samples::realisticMessages(12, 3)) {
        writeSeed(root / "record", ++number,
                  recordBytes(record) + "\x03\x10\x05" + "text\r\x1b[2J\x07");
    }
    number = 0;
    const int sizes[] = {0, 1, 3, 20};
    for (const auto& script : scripts) {
        for (int messages : sizes) {
            std::string seed(1, static_cast<char>(script.size()));
            seed.append(script.begin(), script.end());
            writeSeed(root / "program", ++number,
                      seed + directoryBytes(messages, messages % 2 ? 100 : 0));
        }
    }
    std::string seed(1, static_cast<char>(browseAll.size()));
    seed.append(browseAll.begin(), browseAll.end());
    writeSeed(root / "program", ++number, seed + headerBytes() + messageBytes(hostileMessages()));
    for (const auto& script : pageScripts) {
        std::string pages(1, static_cast<char>(script.size()));
        pages.append(script.begin(), script.end());
        writeSeed(root / "program", ++number,
                  pages + headerBytes() + messageBytes(surveyOfTwoPages()));
    }
    writeSeed(root / "list", 1, messageBytes(samples::realisticMessages(20, 5)));
    writeSeed(root / "list", 2, messageBytes(hostileMessages()));
    number = 100;
    for (const MessageRecord& record : hostileMessages()) {
        writeSeed(root / "record", ++number,
                  recordBytes(record) + "\x03\x10\x05" + std::string(fieldView(record.title)));
    }
    return 0;
}
