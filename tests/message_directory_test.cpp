// Reading the directory file: the short-read rule, the decoding of both layouts, opening and its
// failures, and the promise never to change the file.
#include "directory/message_directory.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scratch_directory.hpp"
#include "system/error_codes.hpp"
#include "system/program_end.hpp"
#include "system/run_time_report.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

// Bytes that differ from record to record and are never NUL, so that a misplaced offset or a
// missing NUL fill shows.
std::string distinctBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // Values run from 1 to 255. The i / 194 term shifts the pattern by one more at each record:
    // byte 0 is 1, and byte 194 is 1 + (1358 + 1) % 255 = 85. A byte depends on its index alone,
    // so a shorter result is the beginning of a longer one; the tests that grow or cut a file rely
    // on that.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(1 + (i * 7 + i / 194) % 255);
    return bytes;
}

void writeFile(const std::string& bytes) {
    // The stream truncates the existing file and writes it in place, so a handle opened earlier
    // sees the new contents. The temporary closes at the end of the statement, and the bytes are
    // in the file when the function returns.
    std::ofstream(directoryFileName, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What record k of a file holding `bytes` must read as: the bytes there, then NUL.
std::string expectedRecord(const std::string& bytes, std::int64_t k) {
    const auto before = static_cast<std::uint64_t>(k - 1);
    std::string record;
    // The bound is checked before the multiplication, which would overflow for the largest k. With
    // 632 bytes it is 632 / 194 + 1 = 4, so record 4 still gets its 50 bytes from offset 582 and
    // record 5 stays empty.
    if (before < bytes.size() / recordLength + 1) {
        const auto start = static_cast<std::size_t>(before) * recordLength;
        if (start < bytes.size()) record = bytes.substr(start, recordLength);
    }
    record.resize(recordLength, '\0');
    return record;
}

// The text has the full length of the buffer, NULs included, so a comparison also covers the fill
// after a short read.
std::string bufferText(const MessageDirectory& directory) {
    return {directory.buffer.data(), directory.buffer.size()};
}

TEST(ReadRecord, FullAndShortReads) {
    struct Case {
        std::size_t fileSize;
        std::int64_t k;
        bool full;
    };
    // That makes 632 bytes: record 3 ends at 582, and 50 bytes of a fourth follow.
    const std::size_t partial = 194 * 3 + 50;
    const Case cases[] = {
        {0, 1, false},
        {0, 2, false},
        {194, 1, true},
        {194, 2, false},
        {partial, 2, true},
        {partial, 3, true},
        {partial, 4, false},  // the 50 bytes of the trailing piece, then NUL
        {partial, 5, false},
        {partial, 1000000, false},
        {partial, std::numeric_limits<std::int64_t>::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fileSize << " bytes, record " << c.k);
        // File names here are relative, so each case gets a directory of its own and cannot meet
        // the file of the case before.
        ScratchDirectory scratch;
        const std::string bytes = distinctBytes(c.fileSize);
        writeFile(bytes);
        MessageDirectory directory = openDirectory();
        // Opening alone must not count as reaching the end, not even for an empty file; a read has
        // to come up short first.
        EXPECT_FALSE(atEnd(directory));
        EXPECT_EQ(readRecord(directory, c.k), c.full);
        EXPECT_EQ(atEnd(directory), !c.full);
        EXPECT_EQ(bufferText(directory), expectedRecord(bytes, c.k));
    }
}

// The end-of-file state tells of the last read only, and every read goes to the file.
TEST(ReadRecord, EachReadStandsAlone) {
    ScratchDirectory scratch;
    const std::string bytes = distinctBytes(194 * 3 + 20);
    writeFile(bytes);
    MessageDirectory directory = openDirectory();

    // Record 4 is the 20-byte piece. The order goes forward, back and to the same record twice, so
    // a short read is followed by full ones that must clear the end state. It finishes on record
    // 1, which the buffer must still hold further down.
    const std::int64_t sequence[] = {4, 2, 5, 3, 3, 4, 1};
    for (const std::int64_t k : sequence) {
        SCOPED_TRACE(::testing::Message() << "record " << k);
        const bool full = readRecord(directory, k);
        EXPECT_EQ(full, k <= 3);
        EXPECT_EQ(atEnd(directory), !full);
        EXPECT_EQ(bufferText(directory), expectedRecord(bytes, k));
    }

    // The server completes the trailing record while the directory is open.
    const std::string grown = bytes + distinctBytes(194 * 5).substr(bytes.size());
    writeFile(grown);
    // The length comes from the file as it is now, 970 bytes instead of 602. Asking for it must
    // leave the end state and the buffer of the last read alone, as the next two checks show.
    EXPECT_EQ(directoryLength(directory), static_cast<std::int64_t>(grown.size()));
    EXPECT_FALSE(atEnd(directory));
    EXPECT_EQ(bufferText(directory), expectedRecord(bytes, 1));
    EXPECT_TRUE(readRecord(directory, 4));
    EXPECT_EQ(bufferText(directory), expectedRecord(grown, 4));
}

// Takes the records from record `from` on, one after the other as a pass does, up to the first
// that is not whole.
std::vector<std::string> passFrom(MessageDirectory& directory, RecordBlock& block,
                                  std::int64_t from) {
    // The bytes are copied into strings at once, so the result stays good whatever later calls do
    // with the block. The loop has no bound of its own: it ends when passRecord returns nothing.
    std::vector<std::string> records;
    for (std::int64_t k = from;; ++k) {
        const std::optional<RecordBytes> bytes = passRecord(directory, block, k);
        if (!bytes) return records;
        records.emplace_back(bytes->data(), bytes->size());
    }
}

std::vector<std::string> wholeRecordsOf(const std::string& bytes, std::int64_t from) {
    std::vector<std::string> records;
    // Record k ends at byte k * 194, so it is whole if that is within the file. With 977 bytes
    // record 5 ends at 970 and counts, while record 6 would need 1164.
    for (auto k = from; static_cast<std::size_t>(k) * recordLength <= bytes.size(); ++k) {
        records.push_back(expectedRecord(bytes, k));
    }
    return records;
}

// Files around the size of a block and its multiples, each ending in whole records or in a piece
// of one; a pass meets every whole record from where it starts, and no piece.
TEST(PassRecord, EveryWholeRecordInOrderUpToTheFirstShortRead) {
    const auto blockSize = static_cast<std::size_t>(blockRecords * recordLength);
    // A file that ends exactly on a block boundary is the delicate one: the last block is full,
    // and the end shows only when the next record is asked for. The sizes one byte below the
    // boundary and one record above it guard the comparisons on either side.
    const std::size_t sizes[] = {0,
                                 1,
                                 193,
                                 194,
                                 194 * 5 + 7,
                                 blockSize - 1,
                                 blockSize,
                                 blockSize + 193,
                                 blockSize + 194,
                                 2 * blockSize,
                                 3 * blockSize + 97};
    for (const std::size_t size : sizes) {
        for (const std::int64_t from : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << size << " bytes from record " << from);
            ScratchDirectory scratch;
            const std::string bytes = distinctBytes(size);
            writeFile(bytes);
            MessageDirectory directory = openDirectory();
            // The block carries the state of one pass from call to call, so each pass starts with
            // an empty one.
            RecordBlock block{};
            EXPECT_EQ(passFrom(directory, block, from), wholeRecordsOf(bytes, from));
        }
    }
}

// A record beyond any file's reach is past its end for a pass too, as for a single read: no
// record, and no read at an offset past what the system can address.
TEST(PassRecord, ARecordBeyondAnyFilesReachIsPastItsEnd) {
    ScratchDirectory scratch;
    writeFile(distinctBytes(3 * recordLength));
    MessageDirectory directory = openDirectory();
    // The first value is the last record whose own bytes still fit below the largest off_t; a
    // block read from there would run past it. With the second, multiplying by the record length
    // already overflows.
    const std::int64_t beyondReach[] = {std::numeric_limits<off_t>::max() / recordLength,
                                        std::numeric_limits<std::int64_t>::max()};
    for (const std::int64_t k : beyondReach) {
        SCOPED_TRACE(k);
        RecordBlock block{};
        EXPECT_FALSE(passRecord(directory, block, k).has_value());
    }
}

// A pass reads the file again when its block runs out: records the server adds meanwhile are met,
// and so is a cut, though only from the next block on.
TEST(PassRecord, TheFileChangingBetweenBlocks) {
    struct Case {
        const char* name;
        std::size_t before;  // bytes in the file when the pass starts
        std::size_t after;   // when it has taken its first record
        std::int64_t seen;   // whole records the pass meets from record 1
    };
    const auto blockSize = static_cast<std::size_t>(blockRecords * recordLength);
    // What a block has taken in is still delivered after a cut: with four records left in the
    // file, the pass meets all blockRecords of the first block. A block that came back short is
    // not taken for the end either: a file grown from 602 to 970 bytes gives records 4 and 5 after
    // the first three.
    const Case cases[] = {
        {"a trailing piece completed", blockSize + 100, blockSize + 194 + 5, blockRecords + 1},
        {"whole blocks appended", blockSize + 100, 3 * blockSize, 3 * blockRecords},
        {"appended to a file smaller than a block", 194 * 3 + 20, 194 * 5, 5},
        {"cut inside the first block", 2 * blockSize, 194 * 4, blockRecords},
        {"cut inside the second block", 2 * blockSize, blockSize + 194 * 4, blockRecords + 4},
        {"cut to nothing", 2 * blockSize, 0, blockRecords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        // The bytes stay where they are: only the length of the file changes.
        const std::string bytes = distinctBytes(std::max(c.before, c.after));
        writeFile(bytes.substr(0, c.before));
        MessageDirectory directory = openDirectory();
        RecordBlock block{};
        // Taking record 1 fills the block before the file changes. The pass below must go on with
        // the same block, or it would simply read the new file.
        ASSERT_TRUE(passRecord(directory, block, 1));
        writeFile(bytes.substr(0, c.after));
        std::vector<std::string> seen = passFrom(directory, block, 2);
        seen.insert(seen.begin(), expectedRecord(bytes, 1));
        // The expected records are cut from the full bytes and not from the changed file, since
        // records met from memory may no longer be in it.
        EXPECT_EQ(seen, wholeRecordsOf(
                            bytes.substr(0, static_cast<std::size_t>(c.seen * recordLength)), 1));
    }
}

TEST(PassRecord, AReadThatFailsEndsTheProgram) {
    ScratchDirectory scratch;
    fs::create_directory("sub");
    MessageDirectory directory;
    // The handle is made by hand because openDirectory refuses a directory. The system lets a
    // directory be opened for reading but fails the read itself, which is the failure wanted here.
    directory.file = FileHandle{::open("sub", O_RDONLY | O_CLOEXEC)};
    ASSERT_TRUE(directory.file.isOpen());
    RecordBlock block{};
    EXPECT_EQ(testing::endOf([&] { passRecord(directory, block, 2); }).status, pathFileAccessError);
}

// Lays the given byte runs over a buffer filled with one value. Nothing checks the bounds, so an
// offset plus the length of its run must stay within the record.
RecordBuffer bufferOf(
    std::initializer_list<std::pair<std::size_t, std::vector<unsigned char>>> bytes,
    unsigned char fill = 0) {
    RecordBuffer buffer;
    buffer.fill(static_cast<char>(fill));
    for (const auto& [offset, values] : bytes) {
        for (std::size_t i = 0; i < values.size(); ++i)
            buffer[offset + i] = static_cast<char>(values[i]);
    }
    return buffer;
}

TEST(DecodeRecord, NumbersAreLittleEndianTwosComplement) {
    using Number = std::function<std::int64_t(const MessageRecord&)>;
    // The functions widen to 64 bits, so one table can hold fields of 32 and 16 bits, and a lost
    // sign shows: FF FF must come back as -1, not as 65535.
    const Number number = [](const MessageRecord& r) { return r.number; };
    const Number size = [](const MessageRecord& r) { return r.size; };
    const Number date = [](const MessageRecord& r) { return r.date; };
    const Number trailer1 = [](const MessageRecord& r) { return r.trailer1; };
    const Number trailer2 = [](const MessageRecord& r) { return r.trailer2; };
    const Number trailer3 = [](const MessageRecord& r) { return r.trailer3; };
    // The date 01 00 00 01 is 16777216 + 1, the first whole number a single-precision float cannot
    // hold. The bytes 34 12 are 0x1234, which is 4660.
    const struct {
        const char* name;
        std::size_t offset;
        std::vector<unsigned char> bytes;
        const Number& field;
        std::int64_t expected;
    } cases[] = {
        {"number -1", 2, {0xFF, 0xFF, 0xFF, 0xFF}, number, -1},
        {"number INT_MAX", 2, {0xFF, 0xFF, 0xFF, 0x7F}, number, INT32_MAX},
        {"size INT_MIN", 6, {0x00, 0x00, 0x00, 0x80}, size, INT32_MIN},
        {"date past single precision", 10, {0x01, 0x00, 0x00, 0x01}, date, 16777217},
        {"trailer1 -1", 170, {0xFF, 0xFF}, trailer1, -1},
        {"trailer2", 174, {0x34, 0x12}, trailer2, 4660},
        {"trailer3 minimum", 184, {0x00, 0x80}, trailer3, INT16_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every other byte, the undecoded trailer bytes included, holds 0xA5.
        const MessageRecord record = decodeRecord(bufferOf({{c.offset, c.bytes}}, 0xA5));
        // A field read at a wrong offset or too wide would take in some of the 0xA5 filler and
        // miss the expected number.
        EXPECT_EQ(c.field(record), c.expected);
    }
}

TEST(DecodeRecord, FieldsAreCutAtTheirOffsets) {
    RecordBuffer buffer;
    // Each byte holds its own offset, and 194 offsets fit in a byte without repeating, so a field
    // cut at the wrong place shows where it was taken from.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(i);
    const std::string bytes(buffer.data(), buffer.size());
    const MessageRecord record = decodeRecord(buffer);

    const struct {
        const char* name;
        std::string_view decoded;
        std::size_t offset;
    } cases[] = {
        {"type", {&record.type, 1}, 0},
        {"status", {&record.status, 1}, 1},
        {"fromBbs", fieldView(record.fromBbs), 14},
        {"atBbs", fieldView(record.atBbs), 21},
        {"sender", fieldView(record.sender), 62},
        {"recipient", fieldView(record.recipient), 69},
        {"bid", fieldView(record.bid), 76},
        {"title", fieldView(record.title), 89},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.decoded, bytes.substr(c.offset, c.decoded.size()));
    }
    // The number lies at offsets 2 to 5, which hold 02 03 04 05; the lowest byte comes first,
    // giving 0x05040302. The date at 10 to 13 works the same way.
    EXPECT_EQ(record.number, 0x05040302);
    EXPECT_EQ(record.date, 0x0D0C0B0A);

    // A record of NUL bytes, as a read past the end gives.
    const MessageRecord empty = decodeRecord(RecordBuffer{});
    EXPECT_EQ(std::string(1, empty.type), std::string(1, '\0'));
    EXPECT_EQ(std::string(1, empty.status), std::string(1, '\0'));
    EXPECT_EQ(empty.number + empty.size + empty.date, 0);
    // fieldView gives the full width of the field and does not stop at a NUL; cutting the text is
    // left to its users.
    EXPECT_EQ(fieldView(empty.title), std::string(81, '\0'));
}

TEST(DecodeSurveyRecord, TakesTheFirstSixBytesOfTheRecipient) {
    // The head is cut by length alone: "HAMNEWS" loses its seventh character, and bytes behind a
    // NUL stay as they are.
    const struct {
        std::string recipient;  // the seven bytes of the field
        std::string head;
    } cases[] = {
        {std::string("N0CALL\0", 7), "N0CALL"},
        {"HAMNEWS", "HAMNEW"},
        {std::string("ALL\0XYZ", 7), std::string("ALL\0XY", 6)},
        {std::string(7, '\0'), std::string(6, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        RecordBuffer buffer;
        // The filler makes a byte taken from outside the recipient, at offsets 69 to 75, appear as
        // a Q in the result.
        buffer.fill('Q');
        buffer[0] = 'B';
        buffer[1] = '$';
        std::copy(c.recipient.begin(), c.recipient.end(), buffer.begin() + 69);
        const SurveyRecord record = decodeSurveyRecord(buffer);
        EXPECT_EQ(record.type, 'B');
        EXPECT_EQ(record.status, '$');
        EXPECT_EQ(fieldView(record.recipientHead), c.head);
        // Both decoders read the same record and must agree on the recipient, so a change to the
        // offset in one of them has to be made in the other.
        EXPECT_EQ(fieldView(record.recipientHead),
                  fieldView(decodeRecord(buffer).recipient).substr(0, 6));
    }
}

// The server makes its index under its own owner: a missing one is an empty directory, found
// afresh by the next opening, and never created, not even where a dangling link points.
TEST(OpenDirectory, AMissingFileReadsAsEmptyAndIsNotCreated) {
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"no file", [] {}},
        {"a dangling link", [] { fs::create_symlink("elsewhere/target.sys", directoryFileName); }},
        {"a dangling link in this directory",
         [] { fs::create_symlink("target.sys", directoryFileName); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        c.make();
        // symlink_status does not follow links, so a dangling link reports as a link and differs
        // from no file at all.
        const auto before = fs::symlink_status(directoryFileName).type();
        {
            // A missing file behaves like one of no bytes: the first read is short, sets the end
            // state and leaves 194 NULs.
            MessageDirectory directory = openDirectory();
            EXPECT_EQ(directoryLength(directory), 0);
            EXPECT_FALSE(readRecord(directory, 1));
            EXPECT_TRUE(atEnd(directory));
            EXPECT_EQ(bufferText(directory), std::string(194, '\0'));
        }
        EXPECT_EQ(fs::symlink_status(directoryFileName).type(), before);
        EXPECT_FALSE(fs::exists("target.sys"));
        EXPECT_FALSE(fs::exists("elsewhere"));

        // Now the file appears. Without a link it is renamed into place, and the link in this
        // directory finds its target at once. The link to elsewhere still dangles, so exists,
        // which follows links, is false and just the opening is tried.
        const std::string bytes = distinctBytes(194 * 2);
        std::ofstream("target.sys", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!fs::is_symlink(directoryFileName)) fs::rename("target.sys", directoryFileName);
        MessageDirectory made = openDirectory();
        if (fs::exists(directoryFileName)) {
            EXPECT_EQ(directoryLength(made), 194 * 2);
            EXPECT_TRUE(readRecord(made, 2));
            EXPECT_EQ(bufferText(made), expectedRecord(bytes, 2));
        }
    }
}

TEST(OpenDirectory, ReadsThroughALinkToAFile) {
    ScratchDirectory scratch;
    const std::string bytes = distinctBytes(194 * 2);
    std::ofstream("real.sys", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    fs::create_symlink("real.sys", directoryFileName);
    MessageDirectory directory = openDirectory();
    EXPECT_TRUE(readRecord(directory, 2));
    EXPECT_EQ(bufferText(directory), expectedRecord(bytes, 2));
}

TEST(OpenDirectory, RefusesWhatIsNotARegularFile) {
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a directory", [] { fs::create_directory(directoryFileName); }},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo(directoryFileName, 0644), 0); }},
        {"a link to a directory",
         [] {
             fs::create_directory("folder");
             fs::create_symlink("folder", directoryFileName);
         }},
        {"a link to itself", [] { fs::create_symlink(directoryFileName, directoryFileName); }},
    };
    // The FIFO has no writer, so a plain blocking open for reading would hang here; the refusal
    // has to come without waiting for one. The link to itself can never be resolved, and it must
    // count as an error and not as a missing file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        c.make();
        const auto before = fs::symlink_status(directoryFileName).type();
        EXPECT_EQ(testing::endOf([] { openDirectory(); }).status, pathFileAccessError);
        EXPECT_EQ(fs::symlink_status(directoryFileName).type(), before);
        EXPECT_FALSE(fs::exists("target.sys"));
        EXPECT_FALSE(fs::exists("elsewhere"));
    }
}

// The superuser passes every permission check, so as root the opening is tried as nobody.
struct AsOrdinaryUser {
    bool wasRoot = ::geteuid() == 0;
    AsOrdinaryUser() {
        // Just the effective user changes. The real user remains root, which is what lets the
        // destructor switch back. If the change fails, the constructor throws and no destructor
        // runs, so there is nothing to undo.
        if (wasRoot && ::seteuid(65534) != 0) throw std::runtime_error("seteuid failed");
    }
    ~AsOrdinaryUser() {
        // A destructor cannot report the failure by throwing, and going on as the other user would
        // spoil the tests that follow.
        if (wasRoot && ::seteuid(0) != 0) std::abort();
    }
    // A copy would switch back to root at its own end, while the first object is still in use.
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
};

TEST(OpenDirectory, RefusedAccessIsAPathFileAccessError) {
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"an unreadable file",
         [] {
             writeFile("x");
             fs::permissions(directoryFileName, fs::perms::none);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        // The other user must be able to search the directory; otherwise the refusal would come
        // from there and not from the file.
        fs::permissions(".", fs::perms::all);
        c.make();
        // The lambda limits the change of user to the opening. Root is back before the result is
        // checked and the scratch directory is removed.
        const int status = [] {
            AsOrdinaryUser user;
            return testing::endOf([] { openDirectory(); }).status;
        }();
        EXPECT_EQ(status, pathFileAccessError);
    }
}

// No handle left: the limit on open files is lowered and filled up for the length of the test.
TEST(OpenDirectory, NoFreeHandleIsTooManyFiles) {
    ScratchDirectory scratch;
    writeFile(distinctBytes(194));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    // Just the soft limit is lowered. The hard limit stays, so an ordinary user can raise it again
    // afterwards, and a low number keeps the filling loop short.
    lowered.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> filler;
    // Opening until it fails uses up whatever handles the process had left, however many were open
    // before.
    for (int handle = ::open("/dev/null", O_RDONLY); handle >= 0;
         handle = ::open("/dev/null", O_RDONLY)) {
        filler.push_back(handle);
    }
    const int status = testing::endOf([] { openDirectory(); }).status;
    // The handles and the limit are given back before the status is checked, so that a failure can
    // be reported with files available again.
    for (const int handle : filler) ::close(handle);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(status, tooManyFiles);
}

TEST(MessageDirectory, AFailingReadOrLengthEndsTheProgram) {
    ScratchDirectory scratch;
    writeFile(distinctBytes(194 * 2));
    MessageDirectory directory = openDirectory();
    // A handle that cannot be read, then one that names no open file.
    directory.file = FileHandle{::open(directoryFileName, O_WRONLY | O_CLOEXEC)};
    EXPECT_EQ(testing::endOf([&] { readRecord(directory, 1); }).status, pathFileAccessError);
    // A duplicate is used so that standard input itself stays open. Closing its number directly,
    // past the FileHandle, leaves the object holding a number the system no longer knows.
    directory.file = FileHandle{::dup(0)};
    const int stale = directory.file.get();
    ::close(stale);
    EXPECT_EQ(testing::endOf([&] { directoryLength(directory); }).status, pathFileAccessError);
}

bool isOpen(int handle) {
    // F_GETFD asks about the handle without changing it and fails when the number names no open
    // file.
    return handle >= 0 && ::fcntl(handle, F_GETFD) != -1;
}

TEST(MessageDirectory, ClosesItsHandleOnEveryPath) {
    ScratchDirectory scratch;
    writeFile(distinctBytes(194 * 2));

    MessageDirectory closedTwice = openDirectory();
    // The number is noted beforehand, because the handle no longer tells it after closing. Closing
    // twice must be harmless. The check holds since nothing in between opens a file that could be
    // given the same number.
    const int first = closedTwice.file.get();
    closeDirectory(closedTwice);
    closeDirectory(closedTwice);
    EXPECT_FALSE(isOpen(first));

    int scoped = -1;
    {
        MessageDirectory directory = openDirectory();
        scoped = directory.file.get();
        EXPECT_TRUE(isOpen(scoped));
    }
    EXPECT_FALSE(isOpen(scoped));

    MessageDirectory source = openDirectory();
    const int moved = source.file.get();
    MessageDirectory target = std::move(source);
    // The moved-from object must hold -1; otherwise both would close the same number, and the
    // target would lose its file.
    EXPECT_EQ(source.file.get(), -1);
    EXPECT_TRUE(readRecord(target, 2));

    MessageDirectory replaced = openDirectory();
    const int old = replaced.file.get();
    // Move assignment has to close the file held so far before it takes over the other. Both are
    // open at this point, so their numbers differ and the two checks cannot be confused.
    replaced = std::move(target);
    EXPECT_FALSE(isOpen(old));
    EXPECT_EQ(replaced.file.get(), moved);
    EXPECT_TRUE(readRecord(replaced, 1));
}

TEST(MessageDirectory, NeverChangesTheFile) {
    ScratchDirectory scratch;
    const std::string bytes = distinctBytes(194 * 4 + 77);
    writeFile(bytes);
    // Both times are set far into the past, so a write would move the modification time to the
    // present. The second entry is the modification time; the access time is not compared, since
    // reading may change it.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, directoryFileName, old, 0), 0);
    {
        MessageDirectory directory = openDirectory();
        // Records 1 to 4 are whole, 5 is the piece of 77 bytes, and 6 and 7 lie past the end, so
        // each kind of read is covered.
        for (std::int64_t k = 1; k <= 7; ++k) readRecord(directory, k);
        directoryLength(directory);
        closeDirectory(directory);
        MessageDirectory again = openDirectory();
        readRecord(again, 3);
    }
    // The file is examined after both directories are closed, so a change made while closing would
    // show as well.
    struct stat after {};
    ASSERT_EQ(::stat(directoryFileName, &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, old[1].tv_sec);
    EXPECT_EQ(testing::fileBytes(directoryFileName), bytes);
}

}  // namespace
}  // namespace vesk
