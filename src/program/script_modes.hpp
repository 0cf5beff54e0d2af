// The modes for scripts and monitoring: what the views find in the directory, written to standard
// output as text or JSON. No terminal is needed or touched, and nothing is written in the
// directory: a missing "dirmes.sys" reads as an empty one, as everywhere. Each returns the
// exit status: 0, the run-time error's code for a failing file or command, 2 for a message that
// is not there.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/field_counts.hpp"
#include "analysis/message_filter.hpp"
#include "analysis/message_order.hpp"

namespace vesk {

enum class StatsForm { text, json, openMetrics };

// The eleven totals of F1 and the number of messages, exact, and the count of every type and
// every status, over the messages that pass the filter.
int runStats(StatsForm form, const MessageFilter& filter = {});
// Every different "To" text of the active bulletins, once each, exactly, in byte order.
int runSurvey(bool json);
// Every message that passes the filter, one a line, in the file's order or the one given.
int runList(bool json, const MessageFilter& filter = {},
            std::optional<ListOrder> order = std::nullopt);
// Which message --show shows: the one at a position, counted as the browser steps (1 is the
// first), or the first whose message number this is, as the browser's number prompt finds it.
struct ShowTarget {
    std::int64_t value = 0;
    bool byNumber = false;
};

// One message; `typed` is the target as it was written, which a refusal repeats.
int runShow(ShowTarget target, std::string_view typed, bool json);
// How --count-by answers: the field, how many groups at most (0: all), and in which form.
struct CountRequest {
    CountField field = CountField::from;
    std::size_t top = 0;
    bool json = false;
};
// The messages that pass the filter, grouped by the field, with the whole.
int runCountBy(const CountRequest& request, const MessageFilter& filter = {});
// A fixed text (the help, the version), its writing checked like every mode's output.
int runText(std::string_view text);

}  // namespace vesk
