#include "local_api/status/snapshot_json_cache.h"

#include "core/json_writer.h"

namespace quorvant::local_api {

namespace {

// The text of a value (null: none) that replaces one whose text was `last`:
// "{}" for none, else what `write` appends. One snapshot's text is about as
// long as the one before, so it is written into room sized from `last`
// instead of growing through a dozen blocks, each copied and freshly paged in.
template <class Value, class Write>
std::shared_ptr<const std::string> text_of(const Value* value, const std::string& last,
                                           Write write) {
  if (value == nullptr) return std::make_shared<const std::string>("{}");
  std::string text;
  text.reserve(last.size() + last.size() / 8);
  write(text, *value);
  return std::make_shared<const std::string>(std::move(text));
}

}  // namespace

std::shared_ptr<const std::string> SnapshotJsonCache::telemetry(const core::Snapshot& snapshot) {
  if (snapshot.telemetry != telemetry_key_) {
    telemetry_text_ =
        text_of(snapshot.telemetry.get(), *telemetry_text_,
                [](std::string& out, const Json& record) { core::append_json(out, record); });
    telemetry_key_ = snapshot.telemetry;
  }
  return telemetry_text_;
}

std::shared_ptr<const std::string> SnapshotJsonCache::raw(const core::Snapshot& snapshot) {
  if (snapshot.raw != raw_key_) {
    raw_text_ = text_of(snapshot.raw.get(), *raw_text_,
                        [this](std::string& out, const core::RawVariableMap& raw) {
                          raw.write_json(out, raw_memo_);
                        });
    raw_key_ = snapshot.raw;
  }
  return raw_text_;
}

}  // namespace quorvant::local_api
