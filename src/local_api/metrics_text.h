#pragma once

#include <string>
#include <string_view>

#include "core/metrics.h"
#include "local_api/wire/answer.h"

namespace quorvant::local_api {

// The Prometheus text exposition format (version 0.0.4) of every metric in
// `metrics`: one HELP and one TYPE line each, then its series; histograms
// with cumulative buckets in ascending `le`, +Inf equal to `_count`, and
// durations in seconds. Reads the registry's cells only: no lock but the one
// of the run-time label values, no document built.
std::string metrics_text(const core::Metrics& metrics);

// `value` as a label value: backslash, double quote and line feed escaped.
std::string escaped_label_value(std::string_view value);

// The answer to GET /metrics: 200, the format's Content-Type and the text.
Answer metrics_answer(const core::Metrics& metrics);

inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace quorvant::local_api
