// The orders a list of messages can take: the place in the file (as the browser counts), the
// message number, the date, From, To, @ BBS or the size, each either way. Texts go in the byte
// order of their code page 437 codes up to the first NUL, as --survey sorts; messages that tie keep
// the file's order, whichever way the order runs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/message_filter.hpp"
#include "directory/message_directory.hpp"

namespace vesk {

enum class OrderKey { position, number, date, from, to, at, size };

struct ListOrder {
    OrderKey key = OrderKey::position;
    bool reversed = false;
};

struct OrderName {
    OrderKey key;
    std::string_view name;   // as --sort takes it
    std::string_view shown;  // as a list's status bar shows it
};

inline constexpr std::array<OrderName, 7> orderNames{{
    {OrderKey::position, "position", "file"},
    {OrderKey::number, "number", "number"},
    {OrderKey::date, "date", "date"},
    {OrderKey::from, "from", "From"},
    {OrderKey::to, "to", "To"},
    {OrderKey::at, "at", "@ BBS"},
    {OrderKey::size, "size", "size"},
}};

std::optional<OrderKey> orderKeyNamed(std::string_view name);
const OrderName& orderName(OrderKey key);
// The key after this one, in the table's order, the last followed by the first.
OrderKey nextOrderKey(OrderKey key);

// Whether message a comes before message b in the order; a tie is no answer of its own (the
// caller keeps the file's order).
bool comesBefore(OrderKey key, RecordBytes a, RecordBytes b);

// A place in the list: the message's place in the directory as the browser counts it, 1 for
// record 2.
using ListPlace = std::uint32_t;

// The messages of the directory as it is now that pass the filter, in the order: one pass over the
// file a block at a time, then a sort of twelve bytes a message, room for every record of the file
// taken at once.
std::vector<ListPlace> orderedMessages(MessageDirectory& directory, const MessageFilter& filter,
                                       ListOrder order);

// The same order of the directory as it is now, made from the order `before` of an earlier look:
// one pass that takes each message's key, and where the messages of `before` that still pass
// still stand in the order (as after messages appended, or changed in another field than the
// order's), the others are sorted alone and merged in. Otherwise, as after a key changed in
// place, the order is made afresh.
std::vector<ListPlace> reorderedMessages(MessageDirectory& directory, const MessageFilter& filter,
                                         ListOrder order, const std::vector<ListPlace>& before);

// Which messages of the directory as it is now pass `test`, by their places (index 0 unused): one
// pass a block at a time, whatever order a list shows them in.
std::vector<bool> markedPlaces(MessageDirectory& directory,
                               const std::function<bool(RecordBytes)>& test);

}  // namespace vesk
