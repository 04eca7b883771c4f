#include "session/session_status_reply.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include "core/json_truth.h"
#include "core/json_writer.h"
#include "session/iso8601_time.h"

namespace quorvant::session {

namespace {

// An integer, as the backend would have sent it.
constexpr int kDefaultMaxMinutes = 10;

[[noreturn]] void wrong_kind(const char* field, const char* expected, const Json& value) {
  throw std::runtime_error(
      fmt::format("\"{}\" is not {}: {}", field, expected, core::to_json_text(value)));
}

// The member `field`, or `fallback` when it is absent.
Json member(const Json& object, const char* field, const Json& fallback = nullptr) {
  const auto it = object.find(field);
  return it == object.end() ? fallback : *it;
}

// A date member: none when absent, null or empty; else its time in seconds.
std::optional<double> date_member(const Json& reply, const char* field) {
  const Json value = member(reply, field);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) wrong_kind(field, "a date string", value);
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  try {
    return parse_iso8601_time(text);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(fmt::format("\"{}\": {}", field, e.what()));
  }
}

// The stored record: exactly three fields, each taken as given when present.
Json limits_record(const Json& reply) {
  const Json given = member(reply, "session_limits", Json::object());
  if (!given.is_object()) wrong_kind("session_limits", "an object", given);
  return Json{
      {"session_max_minutes", member(given, "session_max_minutes", kDefaultMaxMinutes)},
      {"session_max_laps", member(given, "session_max_laps")},
      {"session_grace_period_finish_lap", member(given, "session_grace_period_finish_lap", true)}};
}

double personal_best_seconds(const Json& reply) {
  const Json value = member(reply, "personal_best_ms");
  if (value.is_null()) return 0.0;  // absent, or a driver without a personal best
  if (!value.is_number()) wrong_kind("personal_best_ms", "a number", value);
  const double ms = value.get<double>();
  return ms > 0 ? ms / 1000.0 : 0.0;
}

}  // namespace

SessionStatusReply read_session_status_reply(const Json& reply, double now) {
  if (!reply.is_object()) throw std::runtime_error("The session status answer is not an object");

  const std::optional<double> server_time = date_member(reply, "server_time");
  const double offset = server_time ? now - *server_time : 0.0;

  SessionStatusReply out;
  out.has_active_session = core::json_truthy(member(reply, "has_active_session"));
  if (!out.has_active_session) return out;

  out.session_id = member(reply, "session_id");
  out.session_limits = limits_record(reply);
  if (auto at = date_member(reply, "activated_at")) out.activated_at = *at + offset;
  if (auto at = date_member(reply, "started_at")) out.started_at = *at + offset;
  out.personal_best = personal_best_seconds(reply);
  return out;
}

}  // namespace quorvant::session
