// Writes the seed corpora of the fuzz targets: realistic records and small directories with key
// scripts that visit every view.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample_records.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vesk;

void writeSeed(const fs::path& folder, int number, const std::string& bytes)
{
    fs::create_directories(folder);
    std::ofstream(folder / ("seed-" + std::to_string(number)), std::ios::binary) << bytes;
}

std::string recordBytes(const MessageRecord& record)
{
    const RecordBuffer buffer = samples::encodeRecord(record);
    return {buffer.data(), buffer.size()};
}

std::string directoryBytes(int messages, int trailing)
{
    std::string bytes = [] {
        const RecordBuffer header = samples::headerRecord();
        return std::string(header.data(), header.size());
    }();
    for (const MessageRecord& record : samples::realisticMessages(messages, 7)) bytes += recordBytes(record);
    return bytes + std::string(static_cast<std::size_t>(trailing), 'B');
}

// Key indices into the fuzzer's alphabet: 0 F1, 1 F2, 2 F3, 3 ESC, 4-9 the browser's keys.
const std::vector<std::vector<char>> scripts{
    {0, 13},          {1, 13, 13},       {2, 4, 6, 7, 9, 8, 5, 3},
    {0, 3},           {1, 3, 2, 9, 4, 3}, {11, 12, 2, 10, 3},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const fs::path root = argv[1];
    int number = 0;
    for (const MessageRecord& record : samples::realisticMessages(12, 3)) {
        writeSeed(root / "record", ++number, recordBytes(record) + "\x03\x10\x05" + "text\r\x1b[2J\x07");
    }
    number = 0;
    const int sizes[] = {0, 1, 3, 20};
    for (const auto& script : scripts) {
        for (int messages : sizes) {
            std::string seed(1, static_cast<char>(script.size()));
            seed.append(script.begin(), script.end());
            writeSeed(root / "program", ++number, seed + directoryBytes(messages, messages % 2 ? 100 : 0));
        }
    }
    return 0;
}
