#include "recording/recorder_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace quorvant::recording {

namespace {

constexpr int kNameAttempts = 1000;
constexpr double kPauseAfterFailure = 60;
constexpr std::int64_t kKeepCheckEvery = std::int64_t{60} * 1'000'000'000;
constexpr std::int64_t kQuietChunk = 1'000'000'000;

VariableLayout layout_of(const platform::TelemetryLayoutBytes& bytes) {
  return {bytes.version, bytes.tick_rate, bytes.buffer_length, bytes.variable_count,
          bytes.variable_headers};
}

bool same_layout(const platform::TelemetryLayoutBytes& a, const platform::TelemetryLayoutBytes& b) {
  return a.version == b.version && a.tick_rate == b.tick_rate &&
         a.buffer_length == b.buffer_length && a.variable_count == b.variable_count &&
         a.variable_headers == b.variable_headers;
}

// A recording's name splits into its start ("YYYYMMDD-HHMMSS") and its
// attempt number; nullopt for any other file, which is never removed.
struct RecordingName {
  std::string start;
  int attempt = 1;
  auto operator<=>(const RecordingName&) const = default;
};

std::optional<RecordingName> recording_name(const std::string& name) {
  constexpr std::string_view kExtension = ".qrec";
  if (name.size() < 15 + kExtension.size() || !name.ends_with(kExtension)) return std::nullopt;
  const std::string stem = name.substr(0, name.size() - kExtension.size());
  for (std::size_t i = 0; i < 15; ++i) {
    if (i == 8 ? stem[i] != '-' : (stem[i] < '0' || stem[i] > '9')) return std::nullopt;
  }
  RecordingName parsed{stem.substr(0, 15), 1};
  if (stem.size() == 15) return parsed;
  if (stem[15] != '-' || stem.size() > 20) return std::nullopt;
  parsed.attempt = 0;
  for (std::size_t i = 16; i < stem.size(); ++i) {
    if (stem[i] < '0' || stem[i] > '9') return std::nullopt;
    parsed.attempt = parsed.attempt * 10 + (stem[i] - '0');
  }
  return parsed;
}

}  // namespace

Recorder::Files::Files(std::unique_ptr<platform::FileFolder> folder, platform::Clock& clock,
                       core::Logger& log, const RecorderOptions& options)
    : folder_(std::move(folder)), clock_(clock), log_(log), options_(options) {}

Recorder::Files::~Files() {
  close();
}

void Recorder::Files::close() {
  if (!writer_) return;
  try {
    writer_->finish();
  } catch (const std::exception& error) {
    log_.error(fmt::format("Recording: cannot finish {}: {}", name_, error.what()));
  }
  writer_.reset();
}

void Recorder::Files::failed(const std::exception& error) {
  log_.error(fmt::format("Recording: {}; recording pauses for a minute", error.what()));
  writer_.reset();  // what was written up to the last whole chunk stays readable
  paused_until_ = clock_.now() + kPauseAfterFailure;
}

bool Recorder::Files::must_roll(const FrameCapture& frame) const {
  const platform::TelemetryCapture& capture = frame.capture;
  if (capture.layout != layout_ && !same_layout(*capture.layout, *layout_)) return true;
  const auto buffer_length = static_cast<std::size_t>(writer_->layout().buffer_length);
  if (capture.frame->bytes().size() != buffer_length) return true;
  return frame.time.monotonic_ns - writer_->first_time().monotonic_ns >= options_.roll_ns;
}

bool Recorder::Files::open(const FrameCapture& frame) {
  if (clock_.now() < paused_until_) return false;
  try {
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
      std::string name = recording_file_name(frame.time.wall_ns, attempt);
      std::unique_ptr<platform::OutputFile> file = folder_->create_new(name);
      if (!file) continue;
      writer_ = std::make_unique<RecordingFileWriter>(std::move(file),
                                                      layout_of(*frame.capture.layout), frame.time);
      name_ = std::move(name);
      layout_ = frame.capture.layout;
      session_info_.reset();
      state_.reset();
      keep_limit();
      return true;
    }
    throw std::runtime_error(
        fmt::format("no free name for {}", recording_file_name(frame.time.wall_ns)));
  } catch (const std::exception& error) {
    failed(error);
    return false;
  }
}

bool Recorder::Files::write(const FrameCapture& frame, std::uint64_t dropped) {
  const platform::TelemetryCapture& capture = frame.capture;
  if (!capture.frame || !capture.layout) return true;  // nothing of ours to record
  if (writer_ && must_roll(frame)) close();
  if (!writer_ && !open(frame)) return false;
  try {
    if (dropped > 0) writer_->write_marker(frame.time, MarkerKind::frames_dropped, dropped);
    if (capture.session_info && capture.session_info != session_info_ &&
        !(session_info_ && session_info_->update == capture.session_info->update &&
          session_info_->text == capture.session_info->text)) {
      writer_->write_session_info(frame.time, capture.session_info->update,
                                  capture.session_info->text);
      session_info_ = capture.session_info;
    }
    writer_->write_frame(frame.time, capture.tick_count, capture.frame->bytes());
    if (frame.state && (!state_ || *state_ != *frame.state)) {
      writer_->write_state(frame.time, *frame.state);
      state_ = frame.state;
    }
    if (frame.time.monotonic_ns - keep_checked_ns_ >= kKeepCheckEvery) {
      keep_checked_ns_ = frame.time.monotonic_ns;
      keep_limit();
    }
    return true;
  } catch (const std::exception& error) {
    failed(error);
    return false;
  }
}

void Recorder::Files::write(CaptureTime time, MarkerKind kind) {
  if (!writer_) return;
  try {
    writer_->write_marker(time, kind);
  } catch (const std::exception& error) {
    failed(error);
  }
}

void Recorder::Files::close_quiet_chunk(std::int64_t now_ns) {
  if (!chunk_open() || now_ns - writer_->last_time().monotonic_ns < kQuietChunk) return;
  try {
    writer_->close_open_chunk();
  } catch (const std::exception& error) {
    failed(error);
  }
}

void Recorder::Files::keep_limit() {
  struct Found {
    RecordingName order;
    platform::FolderFile file;
  };
  std::vector<Found> found;
  std::uint64_t total = 0;
  for (auto& file : folder_->files()) {
    total += file.size;
    if (auto order = recording_name(file.name)) found.push_back({*order, std::move(file)});
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.order < b.order; });
  for (const Found& oldest : found) {
    if (total <= options_.keep_bytes) break;
    if (oldest.file.name == name_) continue;
    if (folder_->remove(oldest.file.name)) {
      total -= oldest.file.size;
      log_.info(fmt::format("Recording: removed {} to keep the folder under {} MB",
                            oldest.file.name, options_.keep_bytes >> 20));
    }
  }
}

}  // namespace quorvant::recording
