/*
 * Builds the table a scrape walks and holds the updates that touch several cells at once. The
 * constructor pairs each cell of the registry with a name, a type, a help text and a closure that
 * reads the cell when its row is visited; overloads of series_of and type_of choose the reading
 * and the type by the kind of cell. Events change the cells directly, and the table stays as
 * built. The closures refer to the cells in place, so the registry must not move. The last
 * functions map request targets and status codes to labels.
 */
#include "core/metrics.h"

#include <array>
#include <utility>

namespace quorvant::core {

namespace {

// One millisecond in nanoseconds. The divisions below lose nothing: kMs / 10 is 100,000 ns and 5 *
// kMs / 2 is 2,500,000 ns.
constexpr std::int64_t kMs = 1'000'000;

// Bucket bounds in nanoseconds, ascending (+Inf implied).
constexpr std::array<std::int64_t, 10> kTickBounds{kMs / 2,   kMs,       5 * kMs / 2, 5 * kMs,
                                                   10 * kMs,  25 * kMs,  50 * kMs,    100 * kMs,
                                                   250 * kMs, 1000 * kMs};
constexpr std::array<std::int64_t, 11> kBackendBounds{
    5 * kMs,   10 * kMs,   25 * kMs,   50 * kMs,   100 * kMs,  250 * kMs,
    500 * kMs, 1000 * kMs, 2500 * kMs, 5000 * kMs, 10000 * kMs};
constexpr std::array<std::int64_t, 10> kStatusBounds{
    kMs / 10, kMs / 4, kMs / 2, kMs, 5 * kMs / 2, 5 * kMs, 10 * kMs, 25 * kMs, 50 * kMs, 100 * kMs};

// The views point at string literals, so the result may outlive the call; `index` must be below
// label_count<Label>().
template <class Label>
SeriesLabel label_at(std::size_t index) {
  return {LabelValues<Label>::name, LabelValues<Label>::values[index]};
}

// Captures the cell by reference, so a scrape reads the count of that moment and the cell must
// outlive the closure. The cast fits the signed number a visitor takes.
std::function<void(SeriesVisitor&)> series_of(const Counter& cell) {
  return
      [&cell](SeriesVisitor& visit) { visit.value({}, static_cast<std::int64_t>(cell.value())); };
}

std::function<void(SeriesVisitor&)> series_of(const Gauge& cell) {
  return [&cell](SeriesVisitor& visit) { visit.value({}, cell.value()); };
}

std::function<void(SeriesVisitor&)> series_of(const Histogram& cell) {
  return [&cell](SeriesVisitor& visit) { visit.histogram({}, cell); };
}

// Cells still at zero are visited too: StreamTransport gives two calls, sse and then websocket.
template <class Cell, class Label>
std::function<void(SeriesVisitor&)> series_of(const ByLabel<Cell, Label>& cells) {
  return [&cells](SeriesVisitor& visit) {
    for (std::size_t i = 0; i < label_count<Label>(); ++i) {
      const std::array<SeriesLabel, 1> labels{label_at<Label>(i)};
      visit.value(labels, static_cast<std::int64_t>(cells.at(i).value()));
    }
  };
}

// The second label varies fastest: for the backend requests the calls run telemetry/answered,
// telemetry/error_status and so on, 7 * 6 = 42 in all.
template <class Cell, class First, class Second>
std::function<void(SeriesVisitor&)> series_of(const ByLabels<Cell, First, Second>& cells) {
  return [&cells](SeriesVisitor& visit) {
    for (std::size_t i = 0; i < label_count<First>(); ++i) {
      for (std::size_t j = 0; j < label_count<Second>(); ++j) {
        const std::array<SeriesLabel, 2> labels{label_at<First>(i), label_at<Second>(j)};
        visit.value(labels, static_cast<std::int64_t>(cells.at(i, j).value()));
      }
    }
  };
}

// An info metric: the value 1 with the run-time `values` of `names`.
template <std::size_t N>
std::function<void(SeriesVisitor&)> series_of(const TextLabels& cell,
                                              std::array<std::string_view, N> names) {
  return [&cell, names](SeriesVisitor& visit) {
    // This copy has to live until visit.value returns, because the labels are views into its
    // strings. Taking it also releases the lock before the visitor runs.
    const std::vector<std::string> values = cell.values();
    std::array<SeriesLabel, N> labels{};
    for (std::size_t i = 0; i < N; ++i) {
      // A name without a value reads "none": before build_info is first set, both its labels do.
      // Surplus values are ignored.
      labels[i] = {names[i], i < values.size() ? std::string_view(values[i]) : "none"};
    }
    visit.value(labels, 1);
  };
}

// The fallback for cells that no overload below matches, such as Gauge and ByLabel<Gauge,
// StreamTransport>. A new kind of counting cell needs its own overload, or it is reported as a
// gauge.
template <class Cell>
MetricType type_of(const Cell&) {
  return MetricType::gauge;
}
MetricType type_of(const Counter&) {
  return MetricType::counter;
}
MetricType type_of(const Histogram&) {
  return MetricType::histogram;
}
template <class Label>
MetricType type_of(const ByLabel<Counter, Label>&) {
  return MetricType::counter;
}
template <class First, class Second>
MetricType type_of(const ByLabels<Counter, First, Second>&) {
  return MetricType::counter;
}

// The row keeps `name` and `help` as views, so they need static storage; the table passes string
// literals.
template <class Cell>
MetricRow row(std::string_view name, std::string_view help, const Cell& cell) {
  return {name, type_of(cell), help, series_of(cell)};
}

}  // namespace

// Replaces the whole list under the lock, so a scrape on another thread gets the old values or the
// new ones, not a mix.
void TextLabels::set(std::vector<std::string> values) {
  const std::lock_guard lock(mutex_);
  values_ = std::move(values);
}

std::vector<std::string> TextLabels::values() const {
  const std::lock_guard lock(mutex_);
  return values_;
}

// The histograms keep spans over the bound arrays, not copies, which works because those arrays
// have static storage.
Metrics::Metrics()
    : tick_duration(kTickBounds), backend_duration(kBackendBounds), status_duration(kStatusBounds) {
  last_restart.set({"none"});
  // Info rows need label names that `row` does not take. `names` is generic because the array
  // length differs: two names for the build, one for the restart.
  const auto info = [](std::string_view name, std::string_view help, const TextLabels& cell,
                       auto names) {
    return MetricRow{name, MetricType::gauge, help, series_of(cell, names)};
  };
  rows_ = {
      info("quorvant_daemon_build_info",
           "The daemon's build: its version and the app version it reports; always 1.", build_info,
           std::array<std::string_view, 2>{"version", "app_version"}),
      row("quorvant_daemon_start_time_seconds", "When the daemon started, in Unix seconds.",
          start_time_seconds),
      row("quorvant_daemon_restarts_total",
          "Restarts of the daemon by its supervisor, as the supervisor counts them; 0 without one.",
          restarts),
      info("quorvant_daemon_last_restart_info",
           "Why the supervisor last restarted the daemon (none when it never did); always 1.",
           last_restart, std::array<std::string_view, 1>{"reason"}),
      row("quorvant_log_lines_total", "Log lines written, by level.", log_lines),
      row("quorvant_simulator_connected", "1 while the simulator's telemetry is connected, else 0.",
          simulator_connected),
      row("quorvant_simulator_lost_during_session",
          "1 while the simulator is gone and a session was active when it went, else 0.",
          simulator_lost_during_session),
      row("quorvant_simulator_connects_total", "Connections to the simulator's telemetry made.",
          simulator_connects),
      row("quorvant_simulator_disconnects_total", "Connections to the simulator's telemetry lost.",
          simulator_disconnects),
      row("quorvant_simulator_ticks_total", "Ticks of the main loop that read a snapshot.", ticks),
      row("quorvant_simulator_tick_duration_seconds",
          "Time a tick that read a snapshot took, its pause not included.", tick_duration),
      row("quorvant_simulator_failed_reads_total",
          "Reads of the simulator's telemetry or session info that failed.", failed_reads),
      row("quorvant_loop_errors_total",
          "Failures that ended a tick of the main loop (each followed by a 2 s pause).",
          loop_errors),
      row("quorvant_backend_requests_total",
          "Requests to the backend, by kind and outcome (answered: a 2xx answer; error_status: "
          "any other status; timeout; refused: no connection; bad_answer: cut off or not the "
          "expected JSON; failed: not sent, or the connection broke).",
          backend_requests),
      row("quorvant_backend_request_duration_seconds",
          "Time a backend request took, whatever its outcome.", backend_duration),
      row("quorvant_session_active", "1 while a driver's session is active, else 0.",
          session_active),
      row("quorvant_sessions_opened_total", "Sessions opened by entering the car.",
          sessions_opened),
      row("quorvant_session_clock_starts_total",
          "Session clocks started by the driver's first movement.", session_clock_starts),
      row("quorvant_session_kicks_total", "Drivers kicked from the car, by reason.", kicks),
      row("quorvant_laps_captured_total", "Laps captured and handed to the backend.",
          laps_captured),
      row("quorvant_http_requests_total",
          "Requests answered on the local API, by path and status (other: any other path or "
          "status).",
          http_requests),
      row("quorvant_http_status_duration_seconds",
          "Time the server thread took to answer GET /status.", status_duration),
      row("quorvant_http_connections_open", "Connections open on the local API.", connections_open),
      row("quorvant_http_connections_closed_at_cap_total",
          "Connections closed because the cap of open connections was reached.",
          connections_closed_at_cap),
      row("quorvant_stream_clients", "Stream clients connected, by transport.", stream_clients),
      row("quorvant_stream_messages_total", "Stream messages sent, by transport.", stream_messages),
      row("quorvant_stream_messages_replaced_total",
          "Stream messages replaced by a newer one before they were written (latest wins).",
          stream_messages_replaced),
      row("quorvant_stream_closes_total", "Streams closed, by reason.", stream_closes),
      row("quorvant_recorder_written_bytes_total", "Bytes the recorder wrote to its files.",
          recorder_bytes),
      row("quorvant_recorder_frames_total", "Frames the recorder wrote.", recorder_frames),
      row("quorvant_recorder_frames_dropped_total",
          "Frames the recorder dropped because its queue was full.", recorder_frames_dropped),
      row("quorvant_recorder_write_failures_total", "Writes of the recorder that failed.",
          recorder_write_failures),
      row("quorvant_recorder_files_total", "Recording files the recorder began.", recorder_files),
      row("quorvant_recorder_files_removed_total",
          "Recording files removed to keep the folder under its limit or to make room.",
          recorder_files_removed),
      row("quorvant_recorder_paused",
          "1 while the recorder is paused (low on disk space, or after a failure), else 0.",
          recorder_paused),
  };
}

// Also clears the lost-during-session flag, which therefore stays 1 only from such a loss to the
// next connection.
void Metrics::simulator_found() noexcept {
  simulator_connects.add();
  simulator_connected.set(1);
  simulator_lost_during_session.set(0);
}

// session_active drops to 0 whatever `during_session` says. The cells change one after another, so
// a scrape in between can see connected at 0 with the session still active.
void Metrics::simulator_lost(bool during_session) noexcept {
  simulator_disconnects.add();
  simulator_connected.set(0);
  simulator_lost_during_session.set(during_session ? 1 : 0);
  session_active.set(0);
}

void Metrics::tick_done(std::int64_t duration_ns) noexcept {
  ticks.add();
  tick_duration.observe_ns(duration_ns);
}

Metrics& metrics() {
  // Built on the first call; the language makes concurrent first calls wait until it is complete.
  static Metrics registry;
  return registry;
}

HttpPath http_path_label(std::string_view target) {
  // "/status?x=1" becomes "/status"; without a '?' find returns npos and substr keeps the whole
  // target.
  const std::string_view path = target.substr(0, target.find('?'));
  // The bound leaves out the last entry, "other", which is the fallback and no path. The match is
  // exact, so "/status/" counts as other.
  for (std::size_t i = 0; i + 1 < label_count<HttpPath>(); ++i) {
    if (LabelValues<HttpPath>::values[i] == path) return static_cast<HttpPath>(i);
  }
  return HttpPath::other;
}

HttpStatus http_status_label(unsigned status) {
  // Listed in the order of HttpStatus, because the index found is cast to it: 503 is at index 12,
  // and so is s503.
  constexpr std::array<unsigned, 14> kCodes{101, 200, 400, 401, 404, 408, 413,
                                            426, 429, 431, 500, 501, 503, 505};
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    if (kCodes[i] == status) return static_cast<HttpStatus>(i);
  }
  return HttpStatus::other;
}

}  // namespace quorvant::core
