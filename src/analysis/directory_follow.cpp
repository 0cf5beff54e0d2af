#include "analysis/directory_follow.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "directory/message_pass.hpp"
#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

namespace {

// FNV-1a over the bytes, each text followed by its length so that no two different sets of texts
// run together into the same bytes, and a last mix that spreads every input bit over the result.
struct Fingerprint {
    std::uint64_t value = 14695981039346656037ull;
};

void mixByte(Fingerprint& fingerprint, unsigned char byte) {
    fingerprint.value = (fingerprint.value ^ byte) * 1099511628211ull;
}

void mixNumber(Fingerprint& fingerprint, std::int32_t number) {
    const auto bits = static_cast<std::uint32_t>(number);
    for (int shift = 0; shift < 32; shift += 8) {
        mixByte(fingerprint, static_cast<unsigned char>(bits >> shift));
    }
}

template <std::size_t width>
void mixText(Fingerprint& fingerprint, const Field<width>& field) {
    const std::size_t length = ::strnlen(field.data(), width);
    for (std::size_t i = 0; i < length; ++i) {
        mixByte(fingerprint, static_cast<unsigned char>(field[i]));
    }
    mixByte(fingerprint, static_cast<unsigned char>(length));
}

std::uint64_t finish(Fingerprint fingerprint) {
    std::uint64_t value = fingerprint.value;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ull;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebull;
    return value ^ (value >> 31);
}

bool numberBefore(const KnownMessage& a, const KnownMessage& b) {
    return a.number < b.number;
}

bool numberThenPlaceBefore(const KnownMessage& a, const KnownMessage& b) {
    return a.number != b.number ? a.number < b.number : a.position < b.position;
}

// One look at the directory, in progress.
struct Look {
    KnownMessages& known;
    std::vector<bool> seen;             // beside known.byNumber: found again in this look
    std::vector<KnownMessage> arrived;  // numbers, or copies of a number, not known before
    std::size_t next = 0;               // the known message after the last one found again
};

std::uint32_t placeOf(std::int64_t position) {
    if (position > std::numeric_limits<std::uint32_t>::max()) {
        fatalError(subscriptOutOfRange,
                   std::string{directoryFileName} + ": too many messages to follow");
    }
    return static_cast<std::uint32_t>(position);
}

// Whether the known message at `index` is the first copy of `number` not yet found again.
bool isNextCopy(const Look& look, std::size_t index, std::int32_t number) {
    const auto& byNumber = look.known.byNumber;
    if (index >= byNumber.size() || byNumber[index].number != number || look.seen[index]) {
        return false;
    }
    return index == 0 || byNumber[index - 1].number != number || look.seen[index - 1];
}

// The known message that this copy of `number` is: the copies of a number are met in the order
// of the file, so those found again in this look come first among them. A server numbers its
// messages in the order it writes them, so the one after the last found is tried first.
std::size_t knownCopy(const Look& look, std::int32_t number) {
    if (isNextCopy(look, look.next, number)) return look.next;
    const auto& byNumber = look.known.byNumber;
    const auto [first, last] = std::equal_range(byNumber.begin(), byNumber.end(),
                                                KnownMessage{number, 0, 0}, numberBefore);
    const auto copy = std::partition_point(first, last, [&](const KnownMessage& message) {
        return look.seen[static_cast<std::size_t>(&message - byNumber.data())];
    });
    return static_cast<std::size_t>(copy - byNumber.begin());
}

void takeRecord(Look& look, std::int64_t position, RecordBytes bytes, const FollowReport& report) {
    const MessageRecord record = decodeRecord(bytes);
    const KnownMessage now{record.number, placeOf(position), fieldsFingerprint(record)};
    const std::size_t copy = knownCopy(look, record.number);
    if (copy == look.known.byNumber.size() || look.known.byNumber[copy].number != record.number) {
        look.arrived.push_back(now);
        report.message(FollowEvent::newMessage, position, bytes);
        return;
    }
    look.seen[copy] = true;
    look.next = copy + 1;
    KnownMessage& known = look.known.byNumber[copy];
    if (known.fields != now.fields) report.message(FollowEvent::changed, position, bytes);
    known = now;
}

// Every message not found again is told, in the order of the places it had, and forgotten.
void dropUnseen(Look& look, const FollowReport& report) {
    auto& byNumber = look.known.byNumber;
    std::vector<KnownMessage> gone;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < byNumber.size(); ++i) {
        if (look.seen[i]) {
            byNumber[kept++] = byNumber[i];
        } else {
            gone.push_back(byNumber[i]);
        }
    }
    byNumber.resize(kept);
    std::sort(gone.begin(), gone.end(),
              [](const KnownMessage& a, const KnownMessage& b) { return a.position < b.position; });
    for (const KnownMessage& message : gone) report.removed(message.position, message.number);
}

// The new messages join the known ones in their order. The storage is grown to the exact size
// and never left larger than the messages it holds: 16 bytes a message is the budget.
void mergeArrived(KnownMessages& known, std::vector<KnownMessage>& arrived) {
    std::sort(arrived.begin(), arrived.end(), numberThenPlaceBefore);
    auto& byNumber = known.byNumber;
    if (byNumber.empty()) {
        byNumber.swap(arrived);
        return;
    }
    std::size_t older = byNumber.size();
    std::size_t newer = arrived.size();
    byNumber.reserve(older + newer);
    byNumber.resize(older + newer);
    for (std::size_t out = older + newer; newer > 0;) {
        const bool olderLast =
            older > 0 && numberThenPlaceBefore(arrived[newer - 1], byNumber[older - 1]);
        byNumber[--out] = olderLast ? byNumber[--older] : arrived[--newer];
    }
}

}  // namespace

std::string_view followEventName(FollowEvent event) {
    switch (event) {
        case FollowEvent::newMessage:
            return "new";
        case FollowEvent::changed:
            return "changed";
        case FollowEvent::removed:
            break;
    }
    return "removed";
}

std::uint64_t fieldsFingerprint(const MessageRecord& record) {
    Fingerprint fingerprint;
    mixByte(fingerprint, static_cast<unsigned char>(record.type));
    mixByte(fingerprint, static_cast<unsigned char>(record.status));
    mixNumber(fingerprint, record.size);
    mixNumber(fingerprint, record.date);
    mixText(fingerprint, record.fromBbs);
    mixText(fingerprint, record.atBbs);
    mixText(fingerprint, record.sender);
    mixText(fingerprint, record.recipient);
    mixText(fingerprint, record.bid);
    mixText(fingerprint, record.title);
    return finish(fingerprint);
}

void followDirectory(KnownMessages& known, MessageDirectory& directory, const RecordTest& includes,
                     const FollowReport& report) {
    Look look{known, std::vector<bool>(known.byNumber.size()), {}};
    // The first look meets every message as new: room for them all at once, and no more.
    if (known.byNumber.empty()) {
        look.arrived.reserve(static_cast<std::size_t>(
            std::max<std::int64_t>(directoryLength(directory) / recordLength - 1, 0)));
    }
    passMessages(
        directory, [](std::int64_t) {},
        [&](std::int64_t currentRecord, RecordBytes bytes) {
            if (!includes || includes(bytes)) takeRecord(look, currentRecord - 1, bytes, report);
            return true;
        });
    dropUnseen(look, report);
    mergeArrived(known, look.arrived);
    if (known.byNumber.capacity() > known.byNumber.size()) known.byNumber.shrink_to_fit();
}

}  // namespace vesk
