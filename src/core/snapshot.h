#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "core/json_text_memo.h"
#include "core/variable_text_memo.h"

namespace quorvant::core {

// What the writer of many snapshots keeps from one to the next: the text of
// the session-info sections and of the last frame's variables.
struct SnapshotTextMemo {
  JsonTextMemo sections;
  VariableTextMemo variables;
};

// The raw variable map: every simulator variable by name and the three
// session-info sections. It is immutable once built; the simulator reader keeps
// it as the frozen data buffer plus the shared variable table and turns values
// into JSON only when they are asked for or written.
class RawVariableMap {
 public:
  virtual ~RawVariableMap() = default;

  // The value stored under `name` (a variable or a section), or nullopt when
  // the map has no entry for it.
  virtual std::optional<Json> get(std::string_view name) const = 0;

  // Appends the whole map as one JSON object (NaN and infinities as 0.0).
  void write_json(std::string& out) const {
    SnapshotTextMemo memo;
    write_json(out, memo);
  }

  // The same, taking the text of what did not change since the last snapshot
  // written with `memo` from there, and leaving its own.
  virtual void write_json(std::string& out, SnapshotTextMemo& memo) const = 0;

  // The whole map as a JSON object.
  virtual Json to_json() const = 0;
};

// A raw variable map held as a JSON object (tests, and values built by hand).
class JsonRawVariableMap final : public RawVariableMap {
 public:
  explicit JsonRawVariableMap(Json map) : map_(std::move(map)) {}
  using RawVariableMap::write_json;
  std::optional<Json> get(std::string_view name) const override;
  void write_json(std::string& out, SnapshotTextMemo& memo) const override;
  Json to_json() const override { return map_; }

 private:
  Json map_;
};

// The latest reading of the simulator: empty (not connected), or holding the
// telemetry record and the raw variable map. Both are shared and never
// modified once stored, so readers keep them without a lock.
struct Snapshot {
  std::shared_ptr<const Json> telemetry;      // the telemetry record
  std::shared_ptr<const RawVariableMap> raw;  // the raw variable map

  bool empty() const { return !telemetry && !raw; }

  // The telemetry record's member `name`, or nullopt (also for the empty
  // snapshot, which reads as an empty record).
  std::optional<Json> telemetry_value(std::string_view name) const;

  // The raw variable map's entry `name`, or nullopt.
  std::optional<Json> raw_value(std::string_view name) const;
};

// `snapshot` with `snapshot_lock`: the lock guards only the replacement and
// the copy of the two pointers.
class SnapshotStore {
 public:
  // Stores `data` as the latest snapshot, replacing the previous one whole.
  void set_snapshot(Snapshot data) {
    std::lock_guard lock(snapshot_lock_);
    snapshot_ = std::move(data);
  }

  // The latest snapshot at the moment of the call; later replacements do not
  // change what the caller holds.
  Snapshot get_snapshot() const {
    std::lock_guard lock(snapshot_lock_);
    return snapshot_;
  }

 private:
  mutable std::mutex snapshot_lock_;
  Snapshot snapshot_;
};

}  // namespace quorvant::core
