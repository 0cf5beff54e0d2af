#include "directory/message_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

namespace {

// The two layouts are two ways of cutting the same record.
using Place = FieldPlace;

namespace full {
using namespace recordPlace;
constexpr Place inOrder[]{type,   status,    number, size,  date,     fromBbs,  atBbs,
                          sender, recipient, bid,    title, trailer1, trailer2, trailer3};
}  // namespace full

namespace survey {
constexpr Place type{0, 1};
constexpr Place status{1, 1};
constexpr Place recipientHead{69, 6};
}  // namespace survey

constexpr bool coversTheRecord(const auto& places) {
    std::size_t next = 0;
    for (const Place& place : places) {
        if (place.offset != next) return false;
        next += place.width;
    }
    return next == recordLength;
}
static_assert(coversTheRecord(full::inOrder));
static_assert(statisticsPlace::type == full::type.offset &&
              statisticsPlace::status == full::status.offset &&
              statisticsPlace::size == full::size.offset && full::size.width == 4 &&
              statisticsPlace::atBbsHead == full::atBbs.offset);

// Non-blocking, so that a FIFO of that name cannot hang the program before it is refused.
int openExisting() {
    return ::open(directoryFileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// Only a regular file is a directory file. Reads of a regular file wait as they must whether or not
// the handle is non-blocking, so the handle stays as it was opened.
void checkRegularFile(int handle) {
    struct stat status {};
    if (::fstat(handle, &status) != 0) fileError(directoryFileName, errno);
    if (!S_ISREG(status.st_mode))
        fatalError(pathFileAccessError, std::string{directoryFileName} + ": not a regular file");
}

// As much of the wanted bytes as the file holds from `position`; a missing file holds none. A
// failing read ends the program.
std::size_t readAt(const MessageDirectory& directory, std::span<char> wanted, off_t position) {
    if (!directory.file.isOpen()) return 0;
    const ssize_t count = readAll(directory.file.get(), wanted.data(), wanted.size(), position);
    if (count < 0) fileError(directoryFileName, errno);
    return static_cast<std::size_t>(count);
}

// A record beyond any file's reach is past its end like any other.
bool withinReach(std::int64_t k, std::int64_t records) {
    return k - 1 <= std::numeric_limits<off_t>::max() / recordLength - records;
}

off_t recordOffset(std::int64_t k) {
    return static_cast<off_t>((k - 1) * recordLength);
}

// Only the first two bytes of a trailing field are a number.
std::int16_t int16At(RecordBytes buffer, Place place) {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(littleEndian(buffer, place.offset, 2)));
}

template <std::size_t width>
void cut(RecordBytes buffer, Place place, Field<width>& field) {
    assert(place.width == width && place.offset + width <= buffer.size());
    std::memcpy(field.data(), buffer.data() + place.offset, width);
}

}  // namespace

MessageDirectory openDirectory() {
    MessageDirectory directory;
    FileHandle file{openExisting()};
    if (!file.isOpen()) {
        if (errno == ENOENT) return directory;
        fileError(directoryFileName, errno);
    }
    checkRegularFile(file.get());
    directory.file = std::move(file);
    return directory;
}

MessageDirectory openPresentDirectory() {
    MessageDirectory directory = openDirectory();
    if (!directory.file.isOpen()) fileError(directoryFileName, ENOENT);
    return directory;
}

bool readRecord(MessageDirectory& directory, std::int64_t k) {
    assert(k >= 1);
    std::size_t got = 0;
    if (withinReach(k, 1)) got = readAt(directory, directory.buffer, recordOffset(k));
    std::fill(directory.buffer.begin() + static_cast<std::ptrdiff_t>(got), directory.buffer.end(),
              '\0');
    directory.endOfFile = got < directory.buffer.size();
    return !directory.endOfFile;
}

bool atEnd(const MessageDirectory& directory) {
    return directory.endOfFile;
}

std::int64_t directoryLength(const MessageDirectory& directory) {
    if (!directory.file.isOpen()) return 0;
    struct stat status {};
    if (::fstat(directory.file.get(), &status) != 0) fileError(directoryFileName, errno);
    return static_cast<std::int64_t>(status.st_size);
}

void readBlock(const MessageDirectory& directory, RecordBlock& block, std::int64_t k) {
    assert(k >= 1);
    block.bytes.resize(static_cast<std::size_t>(blockRecords * recordLength));
    const std::size_t got =
        withinReach(k, blockRecords) ? readAt(directory, block.bytes, recordOffset(k)) : 0;
    block.firstRecord = k;
    block.wholeRecords = static_cast<std::int64_t>(got / recordLength);
}

MessageRecord decodeRecord(RecordBytes buffer) {
    MessageRecord record;
    record.type = buffer[full::type.offset];
    record.status = buffer[full::status.offset];
    record.number = int32At(buffer, full::number);
    record.size = int32At(buffer, full::size);
    record.date = int32At(buffer, full::date);
    cut(buffer, full::fromBbs, record.fromBbs);
    cut(buffer, full::atBbs, record.atBbs);
    cut(buffer, full::sender, record.sender);
    cut(buffer, full::recipient, record.recipient);
    cut(buffer, full::bid, record.bid);
    cut(buffer, full::title, record.title);
    record.trailer1 = int16At(buffer, full::trailer1);
    record.trailer2 = int16At(buffer, full::trailer2);
    record.trailer3 = int16At(buffer, full::trailer3);
    return record;
}

SurveyRecord decodeSurveyRecord(RecordBytes buffer) {
    SurveyRecord record;
    record.type = buffer[survey::type.offset];
    record.status = buffer[survey::status.offset];
    cut(buffer, survey::recipientHead, record.recipientHead);
    return record;
}

void closeDirectory(MessageDirectory& directory) {
    directory.file.reset();
}

}  // namespace vesk
