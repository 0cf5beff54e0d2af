/*
 * Turns each row of a test's table into a sample record with the row's values laid over it, and
 * writes the records in table order to "dirmes.sys" in the current directory.
 */
#include "fixture_messages.hpp"

#include "sample_records.hpp"

namespace vesk::testing {

namespace {

// An empty text is not null, so it does replace the sample's.
template <std::size_t width>
void setText(Field<width>& field, const char* text) {
    if (text != nullptr) field = samples::field<width>(text);
}

// Number and date have no such default: a 0 in the row is stored as 0.
MessageRecord fixtureRecord(const FixtureMessage& m) {
    MessageRecord record = samples::message(m.type, m.status, "", "", m.size);
    record.number = m.number;
    record.date = m.date;
    setText(record.sender, m.from);
    setText(record.fromBbs, m.fromBbs);
    setText(record.recipient, m.to);
    setText(record.atBbs, m.at);
    setText(record.bid, m.bid);
    setText(record.title, m.title);
    return record;
}

}  // namespace

void writeFixtureMessages(const std::vector<FixtureMessage>& messages, int trailingBytes) {
    std::vector<MessageRecord> records;
    records.reserve(messages.size());
    for (const FixtureMessage& message : messages) records.push_back(fixtureRecord(message));
    samples::writeDirectory(directoryFileName, records, trailingBytes);
}

}  // namespace vesk::testing
