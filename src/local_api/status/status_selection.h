#pragma once

#include <string>
#include <vector>

namespace quorvant::local_api {

// Which members of the status document a reader asked for: the whole
// document, or top-level members and names one level into "telemetry" and
// "raw_telemetry". Names that the document lacks are kept: they are written
// as null.
struct StatusSelection {
  bool whole = true;
  std::vector<std::string> members;    // top-level, each once, as given
  std::vector<std::string> telemetry;  // inside "telemetry", each once
  std::vector<std::string> raw;        // inside "raw_telemetry", each once

  // True when the rig id has to be read for it.
  bool needs_rig_id() const;

  // One text per distinct selection, so that readers of the same members share
  // one written message.
  std::string key() const;
};

}  // namespace quorvant::local_api
