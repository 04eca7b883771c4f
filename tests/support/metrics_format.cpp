/*
 * Checks and reads metrics text line by line. parse_sample() splits a sample line, and both
 * metrics_format_faults() and metrics_values() rest on it. The checker makes one pass, in which
 * the TYPE lines read so far decide whether a suffixed sample belongs to a histogram, and gathers
 * state per histogram series. What needs the whole text, such as a missing +Inf bucket, is judged
 * after the last line. promtool_check_metrics() stands apart and hands the text to the external
 * tool through files.
 */
#include "metrics_format.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>

#include "temp_dir.h"

namespace quorvant::testing {

namespace {

struct Sample {
  std::string name;                                         // as written, with its suffix
  std::vector<std::pair<std::string, std::string>> labels;  // values unescaped
  std::string series;                                       // name and labels as written
  double value = 0;
};

// Reads one sample line; "" when sound, else the fault.
std::string parse_sample(std::string_view line, Sample& sample) {
  // For example, a{b="x\"y"} 3 gives the name a, a label b with the value x"y, the series
  // a{b="x\"y"} and the value 3.
  const std::size_t name_end = line.find_first_of("{ ");
  if (name_end == std::string_view::npos || name_end == 0) return "no value";
  sample.name = std::string(line.substr(0, name_end));
  std::size_t at = name_end;
  if (line[at] == '{') {
    ++at;
    while (at < line.size() && line[at] != '}') {
      const std::size_t equals = line.find("=\"", at);
      if (equals == std::string_view::npos) return "a label without a quoted value";
      std::string name(line.substr(at, equals - at));
      std::string value;
      at = equals + 2;
      for (; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] != '\\') {
          value += line[at];
          continue;
        }
        // Steps onto the escaped character; the check keeps line[at] inside the view when the
        // backslash comes last.
        if (++at == line.size()) return "a label value ends in a backslash";
        const char escaped = line[at];
        if (escaped == 'n') {
          value += '\n';
        } else if (escaped == '\\' || escaped == '"') {
          value += escaped;
        } else {
          return std::string("an unknown escape \\") + escaped;
        }
      }
      if (at == line.size()) return "an unterminated label value";
      ++at;
      sample.labels.emplace_back(std::move(name), std::move(value));
      // A comma before the closing brace passes too.
      if (at < line.size() && line[at] == ',') ++at;
    }
    if (at == line.size()) return "unterminated labels";
    ++at;
  }
  sample.series = std::string(line.substr(0, at));
  if (at >= line.size() || line[at] != ' ') return "no value";
  const std::string value(line.substr(at + 1));
  if (value == "+Inf") {
    sample.value = std::numeric_limits<double>::infinity();
    return "";
  }
  char* end = nullptr;
  sample.value = std::strtod(value.c_str(), &end);
  // The number must reach the end of the line, so a timestamp after the value, as in "3 1700",
  // counts as a fault here.
  if (end == value.c_str() || *end != '\0') return "a value that is no number: " + value;
  return "";
}

// Maps h_bucket, h_sum and h_count to h, but only when a TYPE line already read calls h a
// histogram. A gauge whose own name ends in _count keeps its full name.
std::string family_of(const std::string& name, const std::map<std::string, std::string>& types) {
  for (const std::string_view suffix : {"_bucket", "_sum", "_count"}) {
    if (name.ends_with(suffix)) {
      const std::string base = name.substr(0, name.size() - suffix.size());
      const auto type = types.find(base);
      if (type != types.end() && type->second == "histogram") return base;
    }
  }
  return name;
}

// The labels of a bucket without its `le`, as one key.
std::string labels_without_le(const Sample& sample, std::string& le) {
  // Labels path="/a",le="0.5" give the key "path=/a," and le "0.5". Without an le label, `le`
  // stays as the caller set it.
  std::string key;
  for (const auto& [name, value] : sample.labels) {
    if (name == "le") {
      le = value;
    } else {
      key += name + "=" + value + ",";
    }
  }
  return key;
}

// What the pass remembers of one histogram series. The start values let the first bucket go
// through the same comparisons as later ones: any bound above minus infinity rises.
struct HistogramSeries {
  double last_le = -std::numeric_limits<double>::infinity();
  double last_count = 0;
  bool has_inf = false;
  double inf_count = 0;
  bool has_count = false;
  double count = 0;
};

}  // namespace

std::vector<std::string> metrics_format_faults(std::string_view text) {
  std::vector<std::string> faults;
  std::map<std::string, int> helps;
  std::map<std::string, std::string> types;
  std::set<std::string> series_seen;
  std::set<std::string> families_with_samples;
  std::map<std::string, HistogramSeries> histograms;
  std::size_t start = 0;
  int line_number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      faults.push_back("the text does not end with a line feed");
      // The last piece is still checked as a line; `start` then lands past the end and the loop
      // stops.
      end = text.size();
    }
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    if (line.empty()) continue;
    if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
      // Both prefixes are 7 characters long; line[2], H or T, tells them apart below.
      const std::string_view rest = line.substr(7);
      const std::string name(rest.substr(0, rest.find(' ')));
      if (families_with_samples.contains(name)) faults.push_back(where + name + " described late");
      if (line[2] == 'H') {
        if (++helps[name] > 1) faults.push_back(where + "a second HELP for " + name);
      } else {
        if (types.contains(name)) faults.push_back(where + "a second TYPE for " + name);
        types[name] = std::string(rest.substr(rest.find(' ') + 1));
        if (types[name] == "counter" && !name.ends_with("_total"))
          faults.push_back(where + "a counter without _total: " + name);
      }
      continue;
    }
    if (line.starts_with("#")) continue;
    Sample sample;
    if (const std::string fault = parse_sample(line, sample); !fault.empty()) {
      faults.push_back(where + fault);
      continue;
    }
    if (!series_seen.insert(sample.series).second)
      faults.push_back(where + "a series twice: " + sample.series);
    const std::string family = family_of(sample.name, types);
    families_with_samples.insert(family);
    if (!helps.contains(family) || !types.contains(family))
      faults.push_back(where + "no HELP and TYPE before " + family);
    // Equal names mean the sample is no part of a histogram, so the bucket checks do not apply.
    if (family == sample.name) continue;
    std::string le;
    // Even a _sum sample creates the entry, so a histogram with nothing else is reported for its
    // missing +Inf bucket and _count.
    HistogramSeries& histogram = histograms[family + "|" + labels_without_le(sample, le)];
    if (sample.name.ends_with("_bucket")) {
      if (histogram.has_inf) faults.push_back(where + "a bucket after +Inf in " + family);
      const double bound =
          le == "+Inf" ? std::numeric_limits<double>::infinity() : std::strtod(le.c_str(), nullptr);
      // The negated comparison makes a NaN bound fail as well. Bounds 0.1, 0.5 and +Inf with
      // counts 2, 5 and 7 pass; a 1 in place of the 5 would not be cumulative.
      if (le.empty() || !(bound > histogram.last_le))
        faults.push_back(where + "le not rising in " + family);
      if (sample.value < histogram.last_count)
        faults.push_back(where + "buckets not cumulative in " + family);
      histogram.last_le = bound;
      histogram.last_count = sample.value;
      if (le == "+Inf") histogram.has_inf = true, histogram.inf_count = sample.value;
    } else if (sample.name.ends_with("_count")) {
      histogram.has_count = true;
      histogram.count = sample.value;
    }
  }
  for (const auto& [key, histogram] : histograms) {
    if (!histogram.has_inf) faults.push_back(key + ": no +Inf bucket");
    if (!histogram.has_count) faults.push_back(key + ": no _count");
    // Compared only now, since _count may come before or after the buckets.
    if (histogram.has_inf && histogram.has_count && histogram.inf_count != histogram.count)
      faults.push_back(key + ": +Inf differs from _count");
  }
  return faults;
}

std::map<std::string, double> metrics_values(std::string_view text) {
  std::map<std::string, double> values;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line.starts_with("#")) continue;
    Sample sample;
    // Lines that do not parse are left out, and of a repeated series the last value stays.
    if (parse_sample(line, sample).empty()) values[sample.series] = sample.value;
  }
  return values;
}

std::string promtool_check_metrics(std::string_view text) {
  const TempDir dir;
  const auto input = dir.path() / "scrape.txt";
  const auto output = dir.path() / "promtool.txt";
  // The unnamed stream is closed at the end of this statement, so the text is written out before
  // the command reads it.
  std::ofstream(input, std::ios::binary) << text;
  // Errors follow the output into the same file, so the shell's "not found" message lands in the
  // report, where a missing promtool is recognised.
  const std::string command =
      "promtool check metrics < '" + input.string() + "' > '" + output.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream said(output);
  const std::string report((std::istreambuf_iterator<char>(said)), {});
  if (status != 0 && report.find("not found") != std::string::npos)
    throw std::runtime_error("promtool is not installed");
  // A failure without output still needs a text, since "" means no fault.
  return status == 0 ? "" : report.empty() ? "promtool failed" : report;
}

}  // namespace quorvant::testing
