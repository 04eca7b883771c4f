/*
 * Completes the session limits of a command and words the log line for them. derive_session_limits
 * picks the source object, fills in or replaces the members it knows, and hands its warnings back
 * for the caller to log. session_active_message falls back to the same defaults, so it also copes
 * with a record that lacks them.
 */
#include "controls/session_opening.h"

#include <fmt/format.h>

#include "core/json_truth.h"
#include "core/json_writer.h"

namespace quorvant::controls {

namespace {

constexpr int kDefaultMinutes = 10;

// The minutes as the arguments wrote them: integers in plain digits,
// fractions in their shortest form with at least one decimal.
std::string minutes_text(const Json& minutes) {
  std::string text;
  if (minutes.is_number_float()) {
    core::append_json_float(text, minutes.get<double>());
  } else {
    core::append_json(text, minutes);
  }
  return text;
}

}  // namespace

DerivedLimits derive_session_limits(const Json& limits) {
  DerivedLimits derived;
  const Json arguments = limits.is_object() ? limits : Json::object();
  auto nested = arguments.find("sessionLimits");
  if (nested == arguments.end()) {
    derived.record = arguments;
  } else if (nested->is_object()) {
    derived.record = *nested;
  } else {
    derived.record = Json::object();
    derived.warnings.push_back(fmt::format("Ignoring sessionLimits that is not an object: {}",
                                           core::to_json_text(*nested)));
  }

  Json& record = derived.record;
  auto minutes = record.find("session_max_minutes");
  // A value that is false by its truth value gets the default without a warning. The JSON value
  // true is not a number, so it goes on to the next branch and is reported.
  if (minutes == record.end() || !core::json_truthy(*minutes)) {
    record["session_max_minutes"] = kDefaultMinutes;
  } else if (!minutes->is_number()) {
    // The warning is built before the assignment because minutes points into the record, where the
    // old value is about to be overwritten.
    derived.warnings.push_back(fmt::format("Ignoring session_max_minutes that is not a number: {}",
                                           core::to_json_text(*minutes)));
    *minutes = kDefaultMinutes;
  }
  // Only a missing member is filled in; a given false or null stays.
  if (!record.contains("session_grace_period_finish_lap")) {
    record["session_grace_period_finish_lap"] = true;
  }
  return derived;
}

std::string session_active_message(const Json& record) {
  const std::string minutes =
      minutes_text(record.value("session_max_minutes", Json(kDefaultMinutes)));
  const bool grace = core::json_truthy(record.value("session_grace_period_finish_lap", Json(true)));
  return fmt::format(
      "Session active (max {} min, grace={}) \xE2\x80\x94 timer starts when driver moves.", minutes,
      grace ? "True" : "False");
}

}  // namespace quorvant::controls
