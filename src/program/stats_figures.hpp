// The figures of --stats in their three forms: "label value" lines, one JSON object, and the
// OpenMetrics text that Prometheus and node_exporter's textfile collector read. Each gives the
// eleven totals of F1 and the number of messages, then the count of every type and every status
// that occurs, so that those add up to the number of messages.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "analysis/totals.hpp"

namespace vesk {

std::string statsLines(const DirectoryTotals& result);
nlohmann::ordered_json statsObject(const DirectoryTotals& result);
std::string statsOpenMetrics(const DirectoryTotals& result);

}  // namespace vesk
