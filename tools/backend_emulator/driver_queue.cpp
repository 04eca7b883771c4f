/*
 * Moves drivers through one rig: add() puts them in waiting_, promote_next() makes the front one
 * active, and advance() or missed() files the active session in finished_ as JSON. start(), end()
 * and record_lap() only alter the active session, so one that has ended stays active until
 * advance() or missed() closes it. Since add() promotes when the rig is free and both closing
 * calls promote too, active_ is empty only when nobody is waiting.
 */
#include "backend_emulator/driver_queue.h"

#include <cmath>

#include "backend_emulator/iso_time.h"

namespace quorvant::backend_emulator {

namespace {

Json optional_time(const std::optional<double>& seconds) {
  return seconds ? Json(iso_time(*seconds)) : Json(nullptr);
}

// The limits the rig enforces when the queue gave none.
Json with_default_limits(Json limits) {
  // A key that is present counts as given, even when it is null. For example,
  // {"session_max_minutes": 5} keeps its 5 and gains a null lap limit and a grace period of true.
  if (!limits.is_object()) limits = Json::object();
  if (!limits.contains("session_max_minutes")) limits["session_max_minutes"] = 10;
  if (!limits.contains("session_max_laps")) limits["session_max_laps"] = nullptr;
  if (!limits.contains("session_grace_period_finish_lap")) {
    limits["session_grace_period_finish_lap"] = true;
  }
  return limits;
}

}  // namespace

void DriverQueue::add(QueuedDriver driver) {
  driver.session_limits = with_default_limits(std::move(driver.session_limits));
  waiting_.push_back(std::move(driver));
  if (!active_) promote_next();
}

Json DriverQueue::status() const {
  Json answer{{"server_time", iso_time(clock_.now())}, {"has_active_session", active_.has_value()}};
  if (!active_) return answer;
  answer["session_id"] = active_->session_id;
  answer["driver_name"] = active_->driver.name;
  answer["session_limits"] = active_->driver.session_limits;
  answer["activated_at"] = iso_time(active_->activated_at);
  answer["started_at"] = optional_time(active_->started_at);
  answer["personal_best_ms"] = active_->driver.personal_best_ms;
  return answer;
}

bool DriverQueue::start() {
  if (!active_) return false;
  // A repeated start keeps the first time, whereas a repeated end() overwrites the earlier one.
  if (!active_->started_at) active_->started_at = clock_.now();
  return true;
}

bool DriverQueue::end() {
  if (!active_) return false;
  active_->ended_at = clock_.now();
  return true;
}

Json DriverQueue::advance() {
  if (active_) {
    // The record is a copy, so it must be taken before reset() destroys the session.
    Json done = session_json(*active_);
    done["outcome"] = "completed";
    finished_.push_back(std::move(done));
    active_.reset();
  }
  promote_next();
  return active_ ? Json(active_->session_id) : Json(nullptr);
}

bool DriverQueue::missed() {
  if (!active_) return false;
  // The record reads the driver, so it is built before the driver is moved out of the session
  // below.
  Json done = session_json(*active_);
  done["outcome"] = "missed";
  finished_.push_back(std::move(done));
  QueuedDriver driver = std::move(active_->driver);
  driver.activated_seconds_ago = 0.0;
  active_.reset();
  // If nobody else is waiting, the same driver is promoted again at once, under a new session id
  // and with their personal best kept.
  waiting_.push_back(std::move(driver));
  promote_next();
  return true;
}

void DriverQueue::record_lap(double lap_time_sec) {
  // A lap time no track could take is not a personal best.
  if (!active_ || !(lap_time_sec > 0.0 && lap_time_sec < 86400.0)) return;
  // The range check has already turned away NaN, for which every comparison is false, so the
  // rounding is well defined: 83.4567 s becomes 83457 ms.
  const auto lap_ms = static_cast<long long>(std::llround(lap_time_sec * 1000.0));
  // A reference into the active driver, so the new best stays with them if missed() puts them back
  // in the queue.
  Json& best = active_->driver.personal_best_ms;
  if (!best.is_number() || lap_ms < best.get<long long>()) best = lap_ms;
}

Json DriverQueue::state() const {
  Json queue = Json::array();
  for (const auto& driver : waiting_) queue.push_back(driver_json(driver));
  Json finished = Json::array();
  for (const auto& session : finished_) finished.push_back(session);
  return {{"active_session", active_ ? session_json(*active_) : Json(nullptr)},
          {"queue", std::move(queue)},
          {"finished_sessions", std::move(finished)}};
}

void DriverQueue::promote_next() {
  // Returning here leaves active_ untouched, so callers must have emptied it first.
  if (waiting_.empty()) return;
  QueuedDriver driver = std::move(waiting_.front());
  waiting_.pop_front();
  // With the clock at 1000 and 30 seconds ago, the session reports its activation at 970.
  const double activated_at = clock_.now() - driver.activated_seconds_ago;
  // The counter goes up before use, so the first id is "session-1", and a driver promoted twice
  // gets two ids.
  active_ = ActiveSession{"session-" + std::to_string(++sessions_opened_), std::move(driver),
                          activated_at, std::nullopt, std::nullopt};
}

Json DriverQueue::session_json(const ActiveSession& session) {
  return {{"session_id", session.session_id},
          {"driver", driver_json(session.driver)},
          {"activated_at", iso_time(session.activated_at)},
          {"started_at", optional_time(session.started_at)},
          {"ended_at", optional_time(session.ended_at)}};
}

Json DriverQueue::driver_json(const QueuedDriver& driver) {
  return {{"name", driver.name},
          {"session_limits", driver.session_limits},
          {"personal_best_ms", driver.personal_best_ms}};
}

}  // namespace quorvant::backend_emulator
