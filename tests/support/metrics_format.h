#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant::testing {

// The rules of the Prometheus text format (0.0.4) that `promtool check
// metrics` does not check: every metric has one HELP and one TYPE line
// before its samples, every series (name and labels) appears once, label
// values use only the format's escapes, counters end in "_total", and each
// histogram's buckets rise in `le`, are cumulative, end with +Inf and +Inf
// equals _count. Returns one line per fault; none for a sound text.
std::vector<std::string> metrics_format_faults(std::string_view text);

// The value of each series in a sound text, keyed by the series as written
// ("name{label=\"value\"}", or the bare name).
std::map<std::string, double> metrics_values(std::string_view text);

// Runs `promtool check metrics` on `text`; returns what it said when it
// found a fault, else "". Throws std::runtime_error when promtool is missing.
std::string promtool_check_metrics(std::string_view text);

}  // namespace quorvant::testing
