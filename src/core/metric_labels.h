/*
 * Ties each label enum to the texts a scrape shows for it, through one LabelValues specialisation
 * per enum. The enum value doubles as an index: ByLabel and ByLabels pick a cell by it, and the
 * text is looked up by the same number. The length of each text array also sizes the cell tables,
 * so an enumerator without a text would index past their end. A new value therefore goes into the
 * enum and its array together, at the same position.
 */
#pragma once

#include <array>
#include <string_view>

#include "core/logging.h"
#include "core/metric_cells.h"

namespace quorvant::core {

// The labels of the daemon's metrics and every value each one takes: a
// series exists for each value from the start, so a rate never misses its
// first event.

enum class BackendKind { telemetry, lap, start, end, advance, missed, status };
enum class BackendOutcome { answered, error_status, timeout, refused, bad_answer, failed };
enum class KickReason {
  time_up,
  lap_after_grace,
  grace_over,
  stopped_in_grace,
  untimed_off_track,
  missed_start,
  command
};
enum class HttpPath { status, command, setup, stream, metrics, other };
// http_status_label casts an index of its code table to this type, so the members keep that
// table's order, with `other` after them.
enum class HttpStatus {
  s101,
  s200,
  s400,
  s401,
  s404,
  s408,
  s413,
  s426,
  s429,
  s431,
  s500,
  s501,
  s503,
  s505,
  other
};
enum class StreamTransport { sse, websocket };
enum class StreamCloseReason { client, stalled, no_pong, cap, refused, server_stop, flooded };

// The enum itself is declared in logging.h; a level added there needs its text here.
template <>
struct LabelValues<LogLevel> {
  static constexpr std::string_view name = "level";
  static constexpr std::array<std::string_view, 3> values{"info", "warning", "error"};
};

template <>
struct LabelValues<BackendKind> {
  static constexpr std::string_view name = "kind";
  static constexpr std::array<std::string_view, 7> values{"telemetry", "lap",    "start", "end",
                                                          "advance",   "missed", "status"};
};

template <>
struct LabelValues<BackendOutcome> {
  static constexpr std::string_view name = "outcome";
  static constexpr std::array<std::string_view, 6> values{"answered", "error_status", "timeout",
                                                          "refused",  "bad_answer",   "failed"};
};

template <>
struct LabelValues<KickReason> {
  static constexpr std::string_view name = "reason";
  static constexpr std::array<std::string_view, 7> values{
      "time_up",           "lap_after_grace", "grace_over", "stopped_in_grace",
      "untimed_off_track", "missed_start",    "command"};
};

template <>
struct LabelValues<HttpPath> {
  // The texts below are also compared with request paths, so changing one changes which requests
  // count under it. "other" has to stay last, because that search leaves out the final entry.
  static constexpr std::string_view name = "path";
  static constexpr std::array<std::string_view, 6> values{"/status", "/command", "/setup",
                                                          "/stream", "/metrics", "other"};
};

template <>
struct LabelValues<HttpStatus> {
  static constexpr std::string_view name = "status";
  static constexpr std::array<std::string_view, 15> values{"101", "200", "400", "401", "404",
                                                           "408", "413", "426", "429", "431",
                                                           "500", "501", "503", "505", "other"};
};

template <>
struct LabelValues<StreamTransport> {
  static constexpr std::string_view name = "transport";
  static constexpr std::array<std::string_view, 2> values{"sse", "websocket"};
};

template <>
struct LabelValues<StreamCloseReason> {
  // KickReason uses the same label name; the two belong to different metrics, so their series stay
  // apart.
  static constexpr std::string_view name = "reason";
  static constexpr std::array<std::string_view, 7> values{
      "client", "stalled", "no_pong", "cap", "refused", "server_stop", "flooded"};
};

// The label of a request target (query strings are not paths of their own)
// and of a status code.
HttpPath http_path_label(std::string_view target);
HttpStatus http_status_label(unsigned status);

}  // namespace quorvant::core
