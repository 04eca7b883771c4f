#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/backend_api.h"
#include "event_trace.h"

namespace quorvant::testing {

// A backend that records every call and answers status requests from a
// script. Calls are traced as "backend:{operation}[:{event}]:{rig id}".
class FakeBackend final : public core::BackendApi {
 public:
  struct Call {
    std::string operation;  // "telemetry", "lap", "event", "advance", "missed", "status"
    std::string rig_id;
    Json body;  // the telemetry record, lap payload, event name or {track, car}
  };

  explicit FakeBackend(EventTrace* trace = nullptr) : trace_(trace) {}

  // Queues the answer of the next status request.
  void answer_status(Json reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
  }
  // Makes the next status request fail with `error`.
  void fail_status(std::string error) {
    std::lock_guard lock(mutex_);
    replies_.push_back(Json{{"__fail__", std::move(error)}});
  }
  // The answer given when the script is empty (no active session by default).
  void set_default_status(Json reply) {
    std::lock_guard lock(mutex_);
    default_reply_ = std::move(reply);
  }
  // Runs just before a status answer is returned (e.g. a kick claimed meanwhile).
  std::function<void()> before_status_answer;

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> operations() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ops;
    for (const auto& call : calls_) ops.push_back(call.operation);
    return ops;
  }

  void post_telemetry(const std::string& rig_id, const Json& telemetry) override {
    record({"telemetry", rig_id, telemetry});
  }
  void post_lap(const std::string& rig_id, const Json& lap_payload) override {
    record({"lap", rig_id, lap_payload});
  }
  void post_session_event(const std::string& event, const std::string& rig_id) override {
    record({"event", rig_id, event});
  }
  void post_session_advance(const std::string& rig_id) override {
    record({"advance", rig_id, nullptr});
  }
  void post_session_missed(const std::string& rig_id) override {
    record({"missed", rig_id, nullptr});
  }
  Json get_session_status(const std::string& rig_id, const std::string& track_name,
                          const std::string& car_name) override {
    record({"status", rig_id, Json{{"track", track_name}, {"car", car_name}}});
    Json reply;
    {
      std::lock_guard lock(mutex_);
      if (replies_.empty()) {
        reply = default_reply_;
      } else {
        reply = std::move(replies_.front());
        replies_.pop_front();
      }
    }
    if (before_status_answer) before_status_answer();
    if (reply.is_object() && reply.contains("__fail__")) {
      throw std::runtime_error(reply["__fail__"].get<std::string>());
    }
    return reply;
  }

 private:
  void record(Call call) {
    if (trace_ != nullptr) {
      std::string entry = "backend:" + call.operation;
      if (call.operation == "event") entry += ":" + call.body.get<std::string>();
      trace_->add(entry + ":" + call.rig_id);
    }
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  EventTrace* trace_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::deque<Json> replies_;
  Json default_reply_ = Json{{"has_active_session", false}};
};

}  // namespace quorvant::testing
