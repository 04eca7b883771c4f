#include "local_api/metrics_text.h"

#include <fmt/format.h>

#include <iterator>

namespace quorvant::local_api {

namespace {

std::string_view type_name(core::MetricType type) {
  switch (type) {
    case core::MetricType::counter:
      return "counter";
    case core::MetricType::gauge:
      return "gauge";
    case core::MetricType::histogram:
      return "histogram";
  }
  return "untyped";
}

// A help text with backslash and line feed escaped, as HELP lines want.
void append_help(std::string& out, std::string_view help) {
  for (const char c : help) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
}

void append_labels(std::string& out, std::span<const core::SeriesLabel> labels,
                   std::string_view le = {}) {
  if (labels.empty() && le.empty()) return;
  out += '{';
  bool first = true;
  for (const auto& label : labels) {
    if (!first) out += ',';
    first = false;
    fmt::format_to(std::back_inserter(out), "{}=\"{}\"", label.name,
                   escaped_label_value(label.value));
  }
  if (!le.empty()) fmt::format_to(std::back_inserter(out), "{}le=\"{}\"", first ? "" : ",", le);
  out += '}';
}

double seconds(std::uint64_t ns) {
  return static_cast<double>(ns) / 1e9;
}

// Writes each series of one metric named `name`.
class SeriesWriter final : public core::SeriesVisitor {
 public:
  SeriesWriter(std::string& out, std::string_view name) : out_(out), name_(name) {}

  void value(std::span<const core::SeriesLabel> labels, std::int64_t value) override {
    out_ += name_;
    append_labels(out_, labels);
    fmt::format_to(std::back_inserter(out_), " {}\n", value);
  }

  void histogram(std::span<const core::SeriesLabel> labels,
                 const core::Histogram& histogram) override {
    const auto bounds = histogram.bounds_ns();
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i <= bounds.size(); ++i) {
      cumulative += histogram.bucket(i);
      const std::string le = i < bounds.size()
                                 ? fmt::format("{}", seconds(static_cast<std::uint64_t>(bounds[i])))
                                 : std::string("+Inf");
      fmt::format_to(std::back_inserter(out_), "{}_bucket", name_);
      append_labels(out_, labels, le);
      fmt::format_to(std::back_inserter(out_), " {}\n", cumulative);
    }
    fmt::format_to(std::back_inserter(out_), "{}_sum", name_);
    append_labels(out_, labels);
    fmt::format_to(std::back_inserter(out_), " {}\n", seconds(histogram.sum_ns()));
    fmt::format_to(std::back_inserter(out_), "{}_count", name_);
    append_labels(out_, labels);
    fmt::format_to(std::back_inserter(out_), " {}\n", cumulative);
  }

 private:
  std::string& out_;
  std::string_view name_;
};

}  // namespace

std::string escaped_label_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string metrics_text(const core::Metrics& metrics) {
  std::string out;
  out.reserve(16 * 1024);
  for (const auto& row : metrics.rows()) {
    out += "# HELP ";
    out += row.name;
    out += ' ';
    append_help(out, row.help);
    fmt::format_to(std::back_inserter(out), "\n# TYPE {} {}\n", row.name, type_name(row.type));
    SeriesWriter writer(out, row.name);
    row.series(writer);
  }
  return out;
}

Answer metrics_answer(const core::Metrics& metrics) {
  Answer answer;
  answer.body = metrics_text(metrics);
  answer.headers = {{"Content-Type", std::string(kMetricsContentType)},
                    {"Content-Length", std::to_string(answer.body.size())}};
  return answer;
}

}  // namespace quorvant::local_api
