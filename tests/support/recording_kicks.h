/*
 * Test doubles that note each call instead of acting on it. Both write to the optional trace first
 * and then update their own record under a mutex, so a test can read that record while other
 * threads call in.
 */
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/kick_runner.h"
#include "core/session_syncer.h"
#include "event_trace.h"

namespace quorvant::testing {

// Records kick sequences as "kick:advance:{rig}" / "kick:missed:{rig}".
class RecordingKicks final : public core::KickRunner {
 public:
  // The trace is borrowed and must outlive this object; with null only the own list is kept.
  explicit RecordingKicks(EventTrace* trace = nullptr) : trace_(trace) {}
  void kick_and_advance(const std::string& rig_id) override { record("kick:advance:" + rig_id); }
  void kick_and_miss_session(const std::string& rig_id) override {
    record("kick:missed:" + rig_id);
  }
  std::vector<std::string> kicks() const {
    std::lock_guard lock(mutex_);
    return kicks_;
  }

 private:
  void record(std::string entry) {
    if (trace_ != nullptr) trace_->add(entry);
    std::lock_guard lock(mutex_);
    kicks_.push_back(std::move(entry));
  }
  EventTrace* trace_;
  mutable std::mutex mutex_;
  std::vector<std::string> kicks_;
};

// Records syncs as "sync:{rig}:{forced|periodic}" and answers `result`;
// `on_sync` (when set) runs after the record, to play what the backend holds.
class RecordingSyncer final : public core::SessionSyncer {
 public:
  explicit RecordingSyncer(EventTrace* trace = nullptr) : trace_(trace) {}
  bool sync_active_session(const std::string& rig_id,
                           core::SyncMode mode = core::SyncMode::periodic) override {
    if (trace_ != nullptr)
      trace_->add("sync:" + rig_id + (mode == core::SyncMode::forced ? ":forced" : ":periodic"));
    {
      // The lock ends before the hook runs, so on_sync may call count() without deadlocking.
      std::lock_guard lock(mutex_);
      ++count_;
    }
    if (on_sync) on_sync(rig_id, mode);
    // Read after on_sync, so the hook can still choose the answer of this very call.
    return result;
  }
  int count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  bool result = true;
  std::function<void(const std::string& rig_id, core::SyncMode mode)> on_sync;

 private:
  EventTrace* trace_;
  mutable std::mutex mutex_;
  int count_ = 0;
};

}  // namespace quorvant::testing
