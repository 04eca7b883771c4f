#pragma once

#include <cstdint>
#include <functional>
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

  // Appends the value of entry `name` as JSON text, written as write_json
  // writes it inside the map; false (nothing appended) when the map has no
  // entry `name`. By default the value get() gives, written by the one JSON
  // writer.
  virtual bool write_entry_json(std::string& out, std::string_view name) const;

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

// A stored snapshot and its number: how many snapshots had been stored when
// it was (0 before the first).
struct PublishedSnapshot {
  Snapshot snapshot;
  std::uint64_t seq = 0;
};

// `snapshot` with `snapshot_lock`: the lock guards only the replacement and
// the copy of the two pointers. Each store is counted and told to the one
// listener, so a reader that serves every snapshot waits for none.
class SnapshotStore {
 public:
  // Called on the storing thread after each store; it must not block (it
  // posts the news to its own thread) and must not store a snapshot.
  using Listener = std::function<void()>;

  // Stores `data` as the latest snapshot, replacing the previous one whole,
  // then tells the listener.
  void set_snapshot(Snapshot data) {
    {
      std::lock_guard lock(snapshot_lock_);
      snapshot_ = std::move(data);
      ++seq_;
    }
    std::lock_guard lock(listener_lock_);
    if (listener_) listener_();
  }

  // The latest snapshot at the moment of the call; later replacements do not
  // change what the caller holds.
  Snapshot get_snapshot() const {
    std::lock_guard lock(snapshot_lock_);
    return snapshot_;
  }

  // The latest snapshot with its number, taken together.
  PublishedSnapshot get_published() const {
    std::lock_guard lock(snapshot_lock_);
    return {snapshot_, seq_};
  }

  // Replaces the listener (an empty one: none). Once this returns, the old
  // one is no longer running nor called.
  void set_listener(Listener listener) {
    std::lock_guard lock(listener_lock_);
    listener_ = std::move(listener);
  }

 private:
  mutable std::mutex snapshot_lock_;
  Snapshot snapshot_;
  std::uint64_t seq_ = 0;
  std::mutex listener_lock_;  // held while the listener runs
  Listener listener_;
};

}  // namespace quorvant::core
