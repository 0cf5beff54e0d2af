// The figures of --stats in their three forms: "label value" lines, one JSON object, and the
// OpenMetrics text that Prometheus and node_exporter's textfile collector read. Each gives the
// eleven totals of F1 and the number of messages, then the count of every type and every status
// that occurs, so that those add up to the number of messages.
#pragma once

#include <string>

#include "analysis/totals.hpp"

namespace vesk {

std::string statsLines(const DirectoryTotals& result);
// One JSON object, without a line feed.
std::string statsJson(const DirectoryTotals& result);
std::string statsOpenMetrics(const DirectoryTotals& result);

}  // namespace vesk
