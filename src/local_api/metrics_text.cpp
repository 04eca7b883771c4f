#include "local_api/metrics_text.h"

#include <charconv>
#include <cstdio>

namespace quorvant::local_api {

namespace {

// A scrape writes a few hundred lines; plain appends and to_chars keep it to
// a few microseconds.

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

// `text` with backslash and line feed escaped, and the double quote too in a
// label value (a HELP line leaves it).
void append_escaped(std::string& out, std::string_view text, bool quote = true) {
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' && quote) {
      out += "\\\"";
    } else {
      out += c;
    }
  }
}

template <class Number>
void append_number(std::string& out, Number value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Seconds from nanoseconds, in the shortest plain decimal that reads back
// the same ("0.0005", never "5e-04": the rules select buckets by their text).
void append_seconds(std::string& out, std::uint64_t ns) {
  char digits[400];
  const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<double>(ns) / 1e9,
                                 std::chars_format::fixed)
                       .ptr;
  out.append(digits, end);
}

void append_labels(std::string& out, std::span<const core::SeriesLabel> labels,
                   std::string_view le = {}) {
  if (labels.empty() && le.empty()) return;
  out += '{';
  bool first = true;
  for (const auto& label : labels) {
    if (!first) out += ',';
    first = false;
    out += label.name;
    out += "=\"";
    append_escaped(out, label.value);
    out += '"';
  }
  if (!le.empty()) {
    if (!first) out += ',';
    out += "le=\"";
    out += le;
    out += '"';
  }
  out += '}';
}

// Writes each series of one metric named `name`.
class SeriesWriter final : public core::SeriesVisitor {
 public:
  SeriesWriter(std::string& out, std::string_view name) : out_(out), name_(name) {}

  void value(std::span<const core::SeriesLabel> labels, std::int64_t value) override {
    out_ += name_;
    append_labels(out_, labels);
    out_ += ' ';
    append_number(out_, value);
    out_ += '\n';
  }

  void histogram(std::span<const core::SeriesLabel> labels,
                 const core::Histogram& histogram) override {
    const auto bounds = histogram.bounds_ns();
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i <= bounds.size(); ++i) {
      cumulative += histogram.bucket(i);
      std::string le = "+Inf";
      if (i < bounds.size()) {
        le.clear();
        append_seconds(le, static_cast<std::uint64_t>(bounds[i]));
      }
      sample("_bucket", labels, le, cumulative);
    }
    out_ += name_;
    out_ += "_sum";
    append_labels(out_, labels);
    out_ += ' ';
    append_seconds(out_, histogram.sum_ns());
    out_ += '\n';
    sample("_count", labels, {}, cumulative);
  }

 private:
  void sample(std::string_view suffix, std::span<const core::SeriesLabel> labels,
              std::string_view le, std::uint64_t value) {
    out_ += name_;
    out_ += suffix;
    append_labels(out_, labels, le);
    out_ += ' ';
    append_number(out_, value);
    out_ += '\n';
  }

  std::string& out_;
  std::string_view name_;
};

}  // namespace

std::string escaped_label_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  append_escaped(out, value);
  return out;
}

std::string metrics_text(const core::Metrics& metrics) {
  std::string out;
  out.reserve(24 * 1024);
  for (const auto& row : metrics.rows()) {
    out += "# HELP ";
    out += row.name;
    out += ' ';
    append_escaped(out, row.help, false);
    out += "\n# TYPE ";
    out += row.name;
    out += ' ';
    out += type_name(row.type);
    out += '\n';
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
