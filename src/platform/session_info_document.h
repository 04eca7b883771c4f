#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"

namespace quorvant::platform {

// The sections a snapshot holds: parsed as soon as a revision is taken up,
// and measured for the status document's bound.
inline constexpr std::array<std::string_view, 3> kSnapshotSessionSections = {
    "WeekendInfo", "DriverInfo", "SessionInfo"};

// One version of the simulator's session info (its YAML text, UTF-8), parsed
// once and handing out each section as a shared, immutable JSON tree.
//
// Each top-level section is parsed on its own, from its own lines, when it
// is first asked for: the simulator's YAML is not always valid YAML (a value
// that begins with a comma, a name holding ": "), and only the broken
// sections fail. A section that cannot be found or parsed that way is read
// from the whole text.
class SessionInfoDocument {
 public:
  // `yaml` is the whole text; empty when the simulator publishes none.
  explicit SessionInfoDocument(std::string yaml);
  ~SessionInfoDocument();

  // A document whose every section read fails with `reason` (the session
  // info could not be taken from the memory).
  static std::unique_ptr<SessionInfoDocument> unreadable(std::string reason);

  // The top-level section `name` as a tree; a JSON null when there is no
  // session info or no such section. The result is cached. Throws
  // std::runtime_error when the section cannot be read: its YAML does not
  // parse or nests deeper than kMaxJsonDepth (measured on the text before it
  // is parsed), its aliases would expand it past yaml_expansion_bound of the
  // text it was parsed from, or the text is not a map of sections.
  std::shared_ptr<const Json> section(std::string_view name);

  // Reads every section of kSnapshotSessionSections now (a failure is kept
  // for its section) and measures the text they would write.
  void prepare();

  // What prepare() measured: at least the JSON text of those sections that
  // were read; 0 before it ran.
  std::size_t prepared_text_bound() const { return prepared_text_bound_; }

 private:
  struct Parsed;
  using Outcome = std::variant<std::shared_ptr<const Json>, std::string>;  // tree or failure

  Outcome read_section(std::string_view name);
  Outcome read_from_whole_text(std::string_view name, const std::string& section_error);

  std::string text_;
  std::string unreadable_reason_;
  std::unique_ptr<Parsed> parsed_;  // the whole text, parsed only when needed
  std::map<std::string, Outcome, std::less<>> sections_;
  std::size_t prepared_text_bound_ = 0;
};

// The lines of top-level section `name` in `yaml` (its key line up to the
// next top-level key or document marker), or empty when there is none.
std::string_view find_session_info_section(std::string_view yaml, std::string_view name);

}  // namespace quorvant::platform
