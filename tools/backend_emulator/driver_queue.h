#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/clock.h"

namespace quorvant::backend_emulator {

// A driver waiting for the rig.
struct QueuedDriver {
  std::string name;
  Json session_limits = Json::object();  // as the rig should enforce them
  Json personal_best_ms = nullptr;       // a number of milliseconds, or null
  // The backend reports the driver's activation this many seconds before
  // the moment of promotion (to test the start timeout in real time). Only
  // the first promotion uses it.
  double activated_seconds_ago = 0.0;
};

// The session of the driver who has the rig now.
struct ActiveSession {
  std::string session_id;
  QueuedDriver driver;
  double activated_at = 0.0;
  std::optional<double> started_at;
  std::optional<double> ended_at;
};

// The backend's driver queue for one rig: the active session, the drivers
// waiting and the sessions already over. Not thread-safe; the server holds
// it under one lock.
class DriverQueue {
 public:
  explicit DriverQueue(platform::Clock& clock) : clock_(clock) {}

  // Adds a driver at the back; promotes them at once when the rig is free.
  void add(QueuedDriver driver);

  // The answer to the rig's status query.
  Json status() const;

  // The session's clock started. False when no session is active.
  bool start();

  // The session ended. False when no session is active.
  bool end();

  // Completes the active session (if any) and promotes the next driver;
  // returns the new session's id, or null when the queue is empty.
  Json advance();

  // The active driver never started: they go to the back of the queue and
  // the next driver is promoted. False when no session is active.
  bool missed();

  // A lap of the active driver; keeps their personal best.
  void record_lap(double lap_time_sec);

  // Everything, for the admin view.
  Json state() const;

 private:
  void promote_next();
  static Json session_json(const ActiveSession& session);
  static Json driver_json(const QueuedDriver& driver);

  platform::Clock& clock_;
  std::optional<ActiveSession> active_;
  std::deque<QueuedDriver> waiting_;
  std::vector<Json> finished_;
  int sessions_opened_ = 0;
};

}  // namespace quorvant::backend_emulator
