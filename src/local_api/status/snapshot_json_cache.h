#pragma once

#include <memory>
#include <string>

#include "base/json.h"
#include "core/snapshot.h"

namespace quorvant::local_api {

// The JSON text of one snapshot's telemetry record and raw variable map,
// written once and reused while the same snapshot is served; the text of the
// session-info sections and of every variable whose bytes did not change is
// taken from the last snapshot written. A stored
// snapshot never changes, so the text is what a fresh write would give. The
// texts are shared, so an answer still on its way keeps its own. Used by the
// server thread only.
class SnapshotJsonCache {
 public:
  // The telemetry record as JSON text; "{}" for the empty snapshot.
  std::shared_ptr<const std::string> telemetry(const core::Snapshot& snapshot);

  // The raw variable map as JSON text; "{}" for the empty snapshot.
  std::shared_ptr<const std::string> raw(const core::Snapshot& snapshot);

 private:
  // The keys are kept alive so that an address is never reused by a later
  // snapshot while its text is cached.
  std::shared_ptr<const Json> telemetry_key_;
  std::shared_ptr<const std::string> telemetry_text_ = std::make_shared<const std::string>("{}");
  std::shared_ptr<const core::RawVariableMap> raw_key_;
  std::shared_ptr<const std::string> raw_text_ = std::make_shared<const std::string>("{}");
  // What one snapshot's raw text shares with the next.
  core::SnapshotTextMemo raw_memo_;
};

}  // namespace quorvant::local_api
