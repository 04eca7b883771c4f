#include "local_api/status_document.h"

#include <optional>

#include "core/json_writer.h"
#include "local_api/countdowns.h"

namespace quorvant::local_api {

namespace {

// Writes the members of one JSON object in order.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(&out) { *out_ += '{'; }
  void close() { *out_ += '}'; }
  // Writes what follows to `out`.
  void continue_in(std::string& out) { out_ = &out; }

  // Starts the member `key`; the caller appends its value to the result.
  std::string& member(std::string_view key) {
    if (!first_) *out_ += ", ";
    first_ = false;
    core::append_json_string(*out_, key);
    *out_ += ": ";
    return *out_;
  }
  void member(std::string_view key, const Json& value) { core::append_json(member(key), value); }
  void member(std::string_view key, bool value) { member(key) += value ? "true" : "false"; }
  // A time: the integer 0 while it is not set, else seconds as a float.
  void time_member(std::string_view key, double seconds) {
    if (seconds == 0) {
      member(key) += '0';
    } else {
      core::append_json_float(member(key), seconds);
    }
  }

 private:
  std::string* out_;
  bool first_ = true;
};

Json window_json(const std::optional<core::WindowRect>& window) {
  if (!window) return nullptr;
  return Json{
      {"x", window->x}, {"y", window->y}, {"width", window->width}, {"height", window->height}};
}

Json rig_id_json(const std::optional<std::string>& rig_id) {
  return rig_id ? Json(*rig_id) : Json(nullptr);
}

}  // namespace

StatusDocument::StatusDocument(core::DaemonState& state, core::SnapshotStore& snapshots,
                               core::EnvLoader& env, platform::Clock& clock)
    : state_(state), snapshots_(snapshots), env_(env), clock_(clock) {}

BodyPieces StatusDocument::pieces() {
  const core::Snapshot snapshot = snapshots_.get_snapshot();
  const std::optional<std::string> rig_id = env_.load_env();
  const core::DaemonFields f = state_.read();
  const Countdowns countdowns = compute_countdowns(f, clock_.now());
  std::shared_ptr<const std::string> telemetry = snapshot_text_.telemetry(snapshot);
  std::shared_ptr<const std::string> raw = snapshot_text_.raw(snapshot);

  // Everything that can fail is behind us: write in one pass. A member backed
  // by the state is its DaemonFields field and one line here. The snapshot's
  // texts go out as the cache keeps them, between the pieces written here.
  std::string before;
  std::string between;
  std::string after;
  ObjectWriter doc(before);
  doc.member("is_connected", f.connected);
  doc.member("rig_id", rig_id_json(rig_id));
  doc.member("session_active", f.session_active);
  doc.member("telemetry");
  doc.continue_in(between);
  doc.member("raw_telemetry");
  doc.continue_in(after);
  doc.member("last_lap_completed", f.last_lap_completed);
  doc.member("iracing_window", window_json(f.iracing_window));
  doc.time_member("command_active", f.command_active);
  doc.member("session_timer_started", f.session_timer_started);
  doc.time_member("session_start_time", f.session_start_time);
  doc.member("session_limits", f.session_limits);
  doc.member("kick_pending", f.kick_pending);
  doc.member("kick_in_progress", f.kick_in_progress);
  doc.member("missed_session_in_progress", f.missed_session_in_progress);
  doc.member("time_remaining_sec", countdowns.time_remaining_sec);
  doc.member("start_timeout_sec", countdowns.start_timeout_sec);
  doc.close();
  return {std::make_shared<const std::string>(std::move(before)), std::move(telemetry),
          std::make_shared<const std::string>(std::move(between)), std::move(raw),
          std::make_shared<const std::string>(std::move(after))};
}

void StatusDocument::write(std::string& out) {
  const BodyPieces parts = pieces();
  for (const auto& piece : parts) out += *piece;
}

}  // namespace quorvant::local_api
