#include "platform/yaml_nesting.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvant::platform {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// The length of the white space at `at`: a blank, or a byte order mark,
// which a YAML parser skips as well; 0 for anything else.
std::size_t white_length(std::string_view line, std::size_t at) {
  if (is_blank(line[at])) return 1;
  return line.substr(at).starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

// Whether `line` has a blank or its end at `at`.
bool blank_or_end(std::string_view line, std::size_t at) {
  return at >= line.size() || is_blank(line[at]);
}

[[noreturn]] void unmeasurable(const char* what) {
  throw std::runtime_error(std::string("session info cannot be measured: ") + what);
}

// The position just past the quoted value that starts at `at`, on this line.
std::size_t skip_quoted(std::string_view line, std::size_t at) {
  const char quote = line[at];
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    if (quote == '"' && line[i] == '\\') {
      ++i;
    } else if (line[i] == quote) {
      if (quote == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
        ++i;  // '' is a quote inside a single-quoted value
      } else {
        return i + 1;
      }
    }
  }
  unmeasurable("a quoted value runs over several lines");
}

// The position just past an anchor or a tag that starts at `at`: its end is a
// blank or a bracket or comma, which is read on its own.
std::size_t skip_word(std::string_view line, std::size_t at) {
  constexpr std::string_view kFlowIndicators = "[]{},";
  ++at;
  while (at < line.size() && !is_blank(line[at]) &&
         kFlowIndicators.find(line[at]) == kFlowIndicators.npos)
    ++at;
  return at;
}

// Walks the text line by line. Block nesting follows the columns at which
// nodes start (line indents and the columns after "- ", "? " and ": "); flow
// nesting follows the brackets. Only positions where a node may begin (a
// token start) can open a quoted value, a flow collection or a block scalar,
// as in YAML itself.
//
// A bracket at the start of a line may still be plain text (the next line of
// a plain value), so inside flow collections the block columns are followed
// too, and the bound is the larger of the two readings: the block columns
// open when the flow began plus the brackets, or the block columns alone.
class NestingScanner {
 public:
  explicit NestingScanner(int limit) : limit_(limit) {}

  bool over() const { return deepest_ > limit_; }
  int bound() const { return std::min(deepest_, limit_ + 1); }

  void line(std::string_view text) {
    std::size_t indent = 0;
    while (indent < text.size() && white_length(text, indent) > 0) {
      indent += white_length(text, indent);
    }
    if (indent == text.size() || text[indent] == '#') return;  // blank or comment line
    if (inside_block_scalar(indent)) return;
    while (!columns_.empty() && columns_.back() > indent) columns_.pop_back();
    open_column(indent);
    if (flow_ == 0) token_start_ = true;
    colon_opened_ = false;
    scan(text, indent);
  }

 private:
  void measure() {
    const int block = 2 * static_cast<int>(columns_.size());
    const int flow = flow_ > 0 ? 2 * (flow_base_ + flow_) : 0;
    deepest_ = std::max({deepest_, block, flow});
  }

  void open_column(std::size_t column) {
    if (columns_.empty() || columns_.back() < column) columns_.push_back(column);
    measure();
  }

  void open_flow() {
    if (flow_++ == 0) flow_base_ = static_cast<int>(columns_.size());
    token_start_ = true;
    measure();
  }

  // Block scalar lines are text, skipped whole. Its content starts on the
  // first line indented past the column where the scalar began.
  bool inside_block_scalar(std::size_t indent) {
    if (scalar_column_ == kNone) return false;
    if (scalar_indent_ == kNone && indent > scalar_column_) scalar_indent_ = indent;
    if (scalar_indent_ != kNone && indent >= scalar_indent_) return true;
    scalar_column_ = kNone;
    scalar_indent_ = kNone;
    return false;
  }

  void scan(std::string_view text, std::size_t at) {
    while (at < text.size() && !over()) {
      const char c = text[at];
      if (const std::size_t white = white_length(text, at); white > 0) {
        at += white;
      } else if (c == '#' && is_blank(text[at - 1])) {
        return;  // a comment (one at the line's start was skipped before)
      } else if (flow_ > 0) {
        at = flow_char(text, at);
      } else {
        at = block_char(text, at);
        if (scalar_column_ != kNone) return;  // a block scalar's header ends the line
      }
    }
  }

  // Outside flow collections: indicators open columns; plain text does not.
  std::size_t block_char(std::string_view text, std::size_t at) {
    const char c = text[at];
    const bool indicator = (c == '-' || c == '?' || c == ':') && blank_or_end(text, at + 1);
    if (indicator && (token_start_ || c == ':')) {
      open_column(at + 2);
      token_start_ = true;
      return at + 1;
    }
    if (!token_start_) return at + 1;
    if (c == '"' || c == '\'') {
      token_start_ = false;
      return skip_quoted(text, at);
    }
    if (c == '[' || c == '{') {
      open_flow();
      return at + 1;
    }
    if (c == '&' || c == '!') return skip_word(text, at);  // the node follows
    if (c == '|' || c == '>') {
      scalar_column_ = columns_.back();
      return text.size();
    }
    if (text.substr(at).starts_with("---") && blank_or_end(text, at + 3)) return at + 3;
    token_start_ = false;
    return at + 1;
  }

  // Inside flow collections: brackets count; a quote may only begin a value.
  // Block indicators open columns as well, for the reading as block text
  // ("key: " once a line: more keys on one line are no block nesting).
  std::size_t flow_char(std::string_view text, std::size_t at) {
    const char c = text[at];
    const bool before_blank = blank_or_end(text, at + 1);
    if ((c == '-' || c == '?') && before_blank && (at == 0 || is_blank(text[at - 1]))) {
      open_column(at + 2);
    }
    if (c == ':' && before_blank && !colon_opened_) {
      open_column(at + 2);
      colon_opened_ = true;
    }
    switch (c) {
      case '[':
      case '{':
        open_flow();
        return at + 1;
      case ']':
      case '}':
        --flow_;
        token_start_ = false;
        return at + 1;
      case ',':
      case '?':
        token_start_ = true;
        return at + 1;
      case ':':
        // A value indicator: before a blank, or straight after a quoted key.
        token_start_ = before_blank || after_quoted_;
        after_quoted_ = false;
        return at + 1;
      case '"':
      case '\'':
        if (!token_start_) unmeasurable("a quote inside a plain value of a flow collection");
        token_start_ = false;
        after_quoted_ = true;
        return skip_quoted(text, at);
      default:
        after_quoted_ = false;
        if (token_start_ && (c == '&' || c == '!')) return skip_word(text, at);
        token_start_ = false;
        return at + 1;
    }
  }

  int limit_;
  int deepest_ = 0;
  std::vector<std::size_t> columns_;  // where the open block nodes start
  int flow_ = 0;                      // open flow brackets
  int flow_base_ = 0;                 // block columns open when the flow began
  bool token_start_ = true;           // a node may begin here
  bool after_quoted_ = false;         // a quoted value just ended (flow only)
  bool colon_opened_ = false;         // this line's "key: " opened its column (flow only)
  static constexpr std::size_t kNone = std::string_view::npos;
  std::size_t scalar_column_ = kNone;  // inside a block scalar begun at this column
  std::size_t scalar_indent_ = kNone;  // its content's indent, once seen
};

}  // namespace

int yaml_nesting_bound(std::string_view yaml, int limit) {
  // A YAML parser may read the bytes after a NUL as another encoding.
  if (yaml.find('\0') != std::string_view::npos) unmeasurable("a NUL byte");
  NestingScanner scanner(limit);
  for (std::size_t at = 0; at < yaml.size() && !scanner.over();) {
    // Lines end with LF, CR LF or a lone CR, as in YAML.
    std::size_t end = yaml.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = yaml.size();
    scanner.line(yaml.substr(at, end - at));
    at = end + (yaml.substr(end).starts_with("\r\n") ? 2 : 1);
  }
  return scanner.bound();
}

void check_yaml_nesting(std::string_view yaml, int limit) {
  if (yaml_nesting_bound(yaml, limit) > limit) {
    throw std::runtime_error("session info nests deeper than " + std::to_string(limit) + " levels");
  }
}

}  // namespace quorvant::platform
