#include "local_api/snapshot_json_cache.h"

#include "core/json_writer.h"

namespace quorvant::local_api {

std::shared_ptr<const std::string> SnapshotJsonCache::telemetry(const core::Snapshot& snapshot) {
  if (snapshot.telemetry != telemetry_key_) {
    std::string text = "{}";
    if (snapshot.telemetry) text = core::to_json_text(*snapshot.telemetry);
    telemetry_text_ = std::make_shared<const std::string>(std::move(text));
    telemetry_key_ = snapshot.telemetry;
  }
  return telemetry_text_;
}

std::shared_ptr<const std::string> SnapshotJsonCache::raw(const core::Snapshot& snapshot) {
  if (snapshot.raw != raw_key_) {
    std::string text = "{}";
    if (snapshot.raw) {
      text.clear();
      snapshot.raw->write_json(text, raw_memo_);
    }
    raw_text_ = std::make_shared<const std::string>(std::move(text));
    raw_key_ = snapshot.raw;
  }
  return raw_text_;
}

}  // namespace quorvant::local_api
