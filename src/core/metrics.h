#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/logging.h"
#include "core/metric_cells.h"
#include "core/metric_labels.h"

namespace quorvant::core {

// Label values that are known only at run time (the build's version, the
// reason of the last restart), set once at start and read by a scrape.
class TextLabels {
 public:
  void set(std::vector<std::string> values);
  std::vector<std::string> values() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> values_;
};

enum class MetricType { counter, gauge, histogram };

// One label of one series as a scrape writes it.
struct SeriesLabel {
  std::string_view name;
  std::string_view value;
};

// What a scrape is told of a metric's series, one call per series.
class SeriesVisitor {
 public:
  virtual ~SeriesVisitor() = default;
  virtual void value(std::span<const SeriesLabel> labels, std::int64_t value) = 0;
  virtual void histogram(std::span<const SeriesLabel> labels, const Histogram& histogram) = 0;
};

// A row of the table of metrics: its name, its type, its help text and how
// its series are read.
struct MetricRow {
  std::string_view name;
  MetricType type;
  std::string_view help;
  std::function<void(SeriesVisitor&)> series;
};

// The daemon's figures for monitoring, each updated where its event happens
// with one relaxed atomic operation. There is one registry in the process
// (metrics()); tests may build their own to write.
struct Metrics {
  Metrics();
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // The simulator's telemetry was connected, or lost (`during_session`: while
  // a session was active, which the loss closes).
  void simulator_found() noexcept;
  void simulator_lost(bool during_session) noexcept;
  // A tick that read a snapshot ended after `duration_ns`.
  void tick_done(std::int64_t duration_ns) noexcept;

  // Every metric, in the order a scrape writes them.
  std::span<const MetricRow> rows() const { return rows_; }

  // The daemon.
  TextLabels build_info;  // version, app_version
  Gauge start_time_seconds;
  Counter restarts;
  TextLabels last_restart;  // reason
  ByLabel<Counter, LogLevel> log_lines;

  // The simulator and the loop.
  Gauge simulator_connected;
  Gauge simulator_lost_during_session;
  Counter simulator_connects;
  Counter simulator_disconnects;
  Counter ticks;
  Histogram tick_duration;
  Counter failed_reads;
  Counter loop_errors;

  // The backend.
  ByLabels<Counter, BackendKind, BackendOutcome> backend_requests;
  Histogram backend_duration;

  // Sessions.
  Gauge session_active;
  Counter sessions_opened;
  Counter session_clock_starts;
  ByLabel<Counter, KickReason> kicks;
  Counter laps_captured;

  // The local API.
  ByLabels<Counter, HttpPath, HttpStatus> http_requests;
  Histogram status_duration;
  Gauge connections_open;
  Counter connections_closed_at_cap;

  // The stream.
  ByLabel<Gauge, StreamTransport> stream_clients;
  ByLabel<Counter, StreamTransport> stream_messages;
  Counter stream_messages_replaced;
  ByLabel<Counter, StreamCloseReason> stream_closes;

  // The recorder.
  Counter recorder_bytes;
  Counter recorder_frames;
  Counter recorder_frames_dropped;
  Counter recorder_write_failures;
  Counter recorder_files;
  Counter recorder_files_removed;
  Gauge recorder_paused;

 private:
  std::vector<MetricRow> rows_;
};

// The process's registry.
Metrics& metrics();

}  // namespace quorvant::core
