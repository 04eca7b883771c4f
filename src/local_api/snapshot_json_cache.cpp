#include "local_api/snapshot_json_cache.h"

#include "core/json_writer.h"

namespace quorvant::local_api {

namespace {

// Room for the next text of a value whose last text was `last`: one snapshot's
// text is about as long as the one before, so the text is written into one
// block instead of growing through a dozen, each copied and freshly paged in.
std::size_t room_for(const std::string& last) {
  return last.size() + last.size() / 8;
}

}  // namespace

std::shared_ptr<const std::string> SnapshotJsonCache::telemetry(const core::Snapshot& snapshot) {
  if (snapshot.telemetry != telemetry_key_) {
    std::string text = "{}";
    if (snapshot.telemetry) {
      text.clear();
      text.reserve(room_for(*telemetry_text_));
      core::append_json(text, *snapshot.telemetry);
    }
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
      text.reserve(room_for(*raw_text_));
      snapshot.raw->write_json(text, raw_memo_);
    }
    raw_text_ = std::make_shared<const std::string>(std::move(text));
    raw_key_ = snapshot.raw;
  }
  return raw_text_;
}

}  // namespace quorvant::local_api
