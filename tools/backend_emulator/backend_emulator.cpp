/*
 * Turns each request into a call on the driver queue or a view of what was received. handle()
 * splits the target into path and query, then holds one lock while route() and everything below it
 * run, so the queue, laps, counters and request log change together. Known daemon routes are
 * logged before the rig id and method are checked, so refused ones show up too. Admin requests and
 * unknown paths return earlier and are not logged.
 */
#include "backend_emulator/backend_emulator.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "backend_emulator/iso_time.h"

namespace quorvant::backend_emulator {

namespace {

constexpr std::string_view kApiPrefix = "/api/daemon";
constexpr std::size_t kRequestLogSize = 500;
// Far enough back for any test of the start timeout, near enough to write.
constexpr double kMaxSecondsAgo = 1e6;

BackendAnswer error(unsigned status, std::string message) {
  return {status, Json{{"error", std::move(message)}}};
}

// The keys of `extra` land beside "success" at the top level, so {"next_driver": null} gives
// {"success": true, "next_driver": null}.
BackendAnswer success(Json extra = Json::object()) {
  Json body{{"success", true}};
  for (auto& [key, value] : extra.items()) body[key] = value;
  return {200, std::move(body)};
}

BackendAnswer success_if_active(bool active) {
  return active ? success() : error(404, "no active session");
}

// The body as JSON; a body that is not JSON is kept as its text.
Json parse_body(const std::string& body) {
  if (body.empty()) return nullptr;
  // The `false` makes a syntax error come back as a discarded value instead of an exception.
  Json parsed = Json::parse(body, nullptr, false);
  return parsed.is_discarded() ? Json(body) : parsed;
}

std::string rig_of_body(const Json& body) {
  // The checks must run in this order: contains() has to come before [], because reading a missing
  // key of a const Json is undefined.
  if (body.is_object() && body.contains("rig_id") && body["rig_id"].is_string()) {
    return body["rig_id"].get<std::string>();
  }
  return "";
}

// One driver of an admin request: {"name", "session_limits", "personal_best_ms",
// "activated_seconds_ago"}. Throws std::invalid_argument when malformed.
QueuedDriver driver_of(const Json& entry) {
  if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
    throw std::invalid_argument("each driver needs a \"name\" string");
  }
  QueuedDriver driver;
  driver.name = entry["name"].get<std::string>();
  if (entry.contains("session_limits")) {
    if (!entry["session_limits"].is_object()) {
      throw std::invalid_argument("\"session_limits\" must be an object");
    }
    driver.session_limits = entry["session_limits"];
  }
  // An absent best and an explicit null mean the same: the driver has none yet, and their first
  // valid lap sets it.
  if (entry.contains("personal_best_ms")) {
    const Json& best = entry["personal_best_ms"];
    if (!best.is_null() && !best.is_number()) {
      throw std::invalid_argument("\"personal_best_ms\" must be a number or null");
    }
    driver.personal_best_ms = best;
  }
  if (entry.contains("activated_seconds_ago")) {
    const Json& ago = entry["activated_seconds_ago"];
    // Both ends of the range are allowed. A negative value would place the activation in the
    // future.
    if (!ago.is_number() || ago.get<double>() < 0.0 || ago.get<double>() > kMaxSecondsAgo) {
      throw std::invalid_argument("\"activated_seconds_ago\" must be a number of 0 to 1e6 seconds");
    }
    driver.activated_seconds_ago = ago.get<double>();
  }
  return driver;
}

}  // namespace

BackendAnswer BackendEmulator::handle(const BackendRequest& request) {
  const auto parsed = boost::urls::parse_origin_form(request.target);
  if (!parsed) return error(400, "request target is not a path");
  // path() and params() return percent-decoded text, so route() can compare plain strings. When a
  // query key is repeated, the last value wins.
  const std::string path = parsed->path();
  Json query = Json::object();
  for (const auto& param : parsed->params())
    query[std::string(param.key)] = std::string(param.value);

  // Parsing above touches only the request, so the lock is taken just before shared state is used.
  // The methods called from route() rely on it and must not lock again, since std::mutex is not
  // recursive.
  std::lock_guard hold(lock_);
  return route(request.method, path, query, request);
}

BackendAnswer BackendEmulator::route(const std::string& method, const std::string& path,
                                     const Json& query, const BackendRequest& request) {
  const Json body = parse_body(request.body);
  if (path.starts_with("/admin/")) {
    if (method == "GET" && path == "/admin/state") return {200, admin_state()};
    if (method == "POST" && path == "/admin/drivers") return add_drivers(body);
    return error(404, "no such admin path");
  }
  if (!path.starts_with(kApiPrefix)) return error(404, "not found");
  const std::string route = path.substr(kApiPrefix.size());
  const bool known = route == "/session/status" || route == "/telemetry" || route == "/laps" ||
                     route == "/session/start" || route == "/session/end" ||
                     route == "/session/advance" || route == "/session/missed";
  if (!known) return error(404, "not found");

  std::string rig_id = rig_of_body(body);
  // Telemetry and laps name their rig in the header, even when the body has a rig_id too. A status
  // query prefers the query string and falls back to the body; the other routes use the body.
  if (route == "/telemetry" || route == "/laps") rig_id = request.rig_id_header;
  if (route == "/session/status" && query.contains("rig_id")) {
    rig_id = query["rig_id"].get<std::string>();
  }
  // Telemetry bodies are left out of the log; only the newest accepted one is kept, in
  // last_telemetry_.
  log_request(request, path, query, route == "/telemetry" ? Json(nullptr) : body, rig_id);

  if (rig_id.empty()) return error(400, "rig_id is required");
  if (route == "/session/status") {
    return method == "GET" ? BackendAnswer{200, queue_.status()} : error(405, "method not allowed");
  }
  if (method != "POST") return error(405, "method not allowed");
  if (route == "/telemetry") {
    ++telemetry_count_;
    last_telemetry_ = body;
    return success();
  }
  if (route == "/laps") return lap(body);
  if (route == "/session/start") return success_if_active(queue_.start());
  if (route == "/session/end") return success_if_active(queue_.end());
  if (route == "/session/advance") return success({{"next_driver", queue_.advance()}});
  // Only /session/missed can get here, since `known` lets no other route through. A new route
  // needs an entry there and a branch above this line, or it would be handled as a missed session.
  return success_if_active(queue_.missed());
}

BackendAnswer BackendEmulator::lap(const Json& body) {
  if (!body.is_object() || !body.contains("lap_time_sec") || !body["lap_time_sec"].is_number()) {
    return error(400, "a lap needs a numeric \"lap_time_sec\"");
  }
  // The lap is kept even when no session is active or its time is implausible; record_lap()
  // decides separately whether it counts as a personal best.
  laps_.push_back(body);
  queue_.record_lap(body["lap_time_sec"].get<double>());
  return success();
}

BackendAnswer BackendEmulator::add_drivers(const Json& body) {
  // A body without "drivers" is taken as a single driver, so {"name": "Ana"} is read as [{"name":
  // "Ana"}]. Anything else is wrapped the same way and then refused by driver_of().
  const Json entries =
      body.is_object() && body.contains("drivers") ? body["drivers"] : Json::array({body});
  if (!entries.is_array()) return error(400, "\"drivers\" must be a list");
  try {
    std::vector<QueuedDriver> drivers;
    // All entries are checked before the first is added, so one malformed driver leaves the queue
    // as it was.
    for (const auto& entry : entries) drivers.push_back(driver_of(entry));
    for (auto& driver : drivers) queue_.add(std::move(driver));
  } catch (const std::invalid_argument& bad) {
    return error(400, bad.what());
  }
  return {200, queue_.state()};
}

Json BackendEmulator::admin_state() const {
  Json state = queue_.state();
  state["laps"] = laps_;
  state["telemetry_count"] = telemetry_count_;
  state["last_telemetry"] = last_telemetry_;
  state["request_count"] = request_count_;
  Json requests = Json::array();
  for (const auto& entry : requests_) requests.push_back(entry);
  state["requests"] = std::move(requests);
  return state;
}

void BackendEmulator::log_request(const BackendRequest& request, const std::string& path,
                                  const Json& query, const Json& body, const std::string& rig_id) {
  ++request_count_;
  requests_.push_back({{"time", iso_time(clock_.now())},
                       {"method", request.method},
                       {"path", path},
                       {"query", query},
                       {"rig_id", rig_id},
                       {"body", body}});
  // Each call adds one entry, so removing one is enough: the 501st request pushes out the first,
  // while request_count_ goes on counting.
  if (requests_.size() > kRequestLogSize) requests_.pop_front();
}

}  // namespace quorvant::backend_emulator
