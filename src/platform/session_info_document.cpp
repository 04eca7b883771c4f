#include "platform/session_info_document.h"

#include <yaml-cpp/yaml.h>

#include <stdexcept>

#include "platform/json_text_bound.h"
#include "platform/yaml_nesting.h"
#include "platform/yaml_to_json.h"

namespace quorvant::platform {

struct SessionInfoDocument::Parsed {
  YAML::Node root;
  std::string error;  // why the whole text did not parse; empty when it did
};

namespace {

// The YAML parser recurses once per level: the nesting is measured on the
// text first, so it never sees a document deeper than the trees we keep.
YAML::Node load_bounded(const std::string& yaml) {
  check_yaml_nesting(yaml, kMaxJsonDepth);
  return YAML::Load(yaml);
}

std::shared_ptr<const Json> null_section() {
  return std::make_shared<const Json>(nullptr);
}

// The value of `name` in the map `root`, parsed from `text_size` bytes, as a
// tree; null when it has no such key.
std::shared_ptr<const Json> member_tree(const YAML::Node& root, std::string_view name,
                                        std::size_t text_size) {
  if (root.IsNull()) return null_section();
  if (!root.IsMap()) throw std::runtime_error("session info is not a map of sections");
  const YAML::Node value = root[std::string(name)];
  if (!value.IsDefined()) return null_section();
  return std::make_shared<const Json>(yaml_to_json(value, yaml_expansion_bound(text_size)));
}

bool is_document_marker(std::string_view line) {
  return line.starts_with("---") || line.starts_with("...");
}

// A line at column 0 that starts a top-level key (not indented, not a
// comment, not a list item of the previous key).
bool starts_top_level_key(std::string_view line) {
  if (line.empty()) return false;
  const char first = line.front();
  return first != ' ' && first != '\t' && first != '#' && first != '-' && first != '\r';
}

}  // namespace

SessionInfoDocument::SessionInfoDocument(std::string yaml) : text_(std::move(yaml)) {}

SessionInfoDocument::~SessionInfoDocument() = default;

std::unique_ptr<SessionInfoDocument> SessionInfoDocument::unreadable(std::string reason) {
  auto document = std::make_unique<SessionInfoDocument>(std::string());
  document->unreadable_reason_ = std::move(reason);
  return document;
}

std::shared_ptr<const Json> SessionInfoDocument::section(std::string_view name) {
  if (!unreadable_reason_.empty()) throw std::runtime_error(unreadable_reason_);
  auto it = sections_.find(name);
  if (it == sections_.end()) it = sections_.emplace(std::string(name), read_section(name)).first;
  if (auto* failure = std::get_if<std::string>(&it->second)) throw std::runtime_error(*failure);
  return std::get<std::shared_ptr<const Json>>(it->second);
}

void SessionInfoDocument::prepare() {
  prepared_text_bound_ = 0;
  for (const std::string_view name : kSnapshotSessionSections) {
    try {
      prepared_text_bound_ += json_text_bound(*section(name));
    } catch (const std::runtime_error&) {
      // Kept as the section's failure; it adds nothing to a document.
    }
  }
}

SessionInfoDocument::Outcome SessionInfoDocument::read_section(std::string_view name) {
  // The section's own lines first: that spares parsing the sections nobody
  // asks for, and a broken neighbour cannot spoil it.
  std::string error;
  if (const std::string_view lines = find_session_info_section(text_, name); !lines.empty()) {
    try {
      return member_tree(load_bounded(std::string(lines)), name, lines.size());
    } catch (const std::exception& failure) {
      error = failure.what();  // an unusual layout may still read as a whole
    }
  }
  return read_from_whole_text(name, error);
}

SessionInfoDocument::Outcome SessionInfoDocument::read_from_whole_text(
    std::string_view name, const std::string& section_error) {
  if (!parsed_) {
    parsed_ = std::make_unique<Parsed>();
    try {
      parsed_->root = load_bounded(text_);
    } catch (const std::exception& failure) {
      parsed_->error = failure.what();
    }
  }
  if (!parsed_->error.empty()) {
    return "session info section " + std::string(name) +
           " does not parse: " + (section_error.empty() ? parsed_->error : section_error);
  }
  try {
    return member_tree(parsed_->root, name, text_.size());
  } catch (const std::exception& failure) {
    return std::string(failure.what());
  }
}

std::string_view find_session_info_section(std::string_view yaml, std::string_view name) {
  std::size_t start = std::string_view::npos;
  for (std::size_t at = 0; at < yaml.size();) {
    std::size_t end = yaml.find('\n', at);
    end = end == std::string_view::npos ? yaml.size() : end + 1;
    const std::string_view line = yaml.substr(at, end - at);
    if (start != std::string_view::npos) {
      if (is_document_marker(line) || starts_top_level_key(line)) {
        return yaml.substr(start, at - start);
      }
    } else if (line.starts_with(name) && line.substr(name.size()).starts_with(':')) {
      start = at;
    }
    at = end;
  }
  return start == std::string_view::npos ? std::string_view() : yaml.substr(start);
}

}  // namespace quorvant::platform
