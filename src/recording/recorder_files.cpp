/*
 * Writes the recorder's queued frames and markers to recording files, on the writer thread, so its
 * members need no lock and only the atomic counts are read elsewhere. A frame first triggers the
 * disk check, then may end the open file, then opens one if none is left, and only then has its
 * records written. Disk writes go through one helper that frees room and retries on a full disk.
 * An error that survives this while opening or recording drops the open file and starts a pause,
 * during which frames are refused and counted as dropped by the caller.
 */
#include "recording/recorder_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/metrics.h"
#include "recording/recording_disk_budget.h"
#include "recording/recordings_on_disk.h"

namespace quorvant::recording {

namespace {

// File names are built from a time in whole seconds, so files begun in the same second compete for
// one name and move on to the next suffix.
constexpr int kNameAttempts = 1000;
constexpr std::int64_t kSecondNs = 1'000'000'000;
// On the monotonic clock: a wall clock set back must not stretch the pause.
constexpr std::int64_t kPauseAfterFailure = 60 * kSecondNs;
constexpr std::int64_t kKeepCheckEvery = 60 * kSecondNs;
constexpr std::int64_t kQuietChunk = kSecondNs;
// How often a removed file and the free space are looked for: about a chunk.
constexpr std::int64_t kDiskCheckEvery = kSecondNs;
// A file is closed once it alone holds this share of the keep limit, so the
// limit is kept with the open file and the newest finished one in it.
constexpr std::uint64_t kFileShareOfLimit = 4;

// Rounds down in units of 2^20 bytes: 1,572,864 bytes give 1. Used for log texts only; limits are
// compared in bytes.
std::uint64_t megabytes(std::uint64_t bytes) {
  return bytes >> 20;
}

VariableLayout layout_of(const platform::TelemetryLayoutBytes& bytes) {
  return {bytes.version, bytes.tick_rate, bytes.buffer_length, bytes.variable_count,
          bytes.variable_headers};
}

// The layout is given to the writer once, when a file is begun, so a difference in any of these
// fields means that later frames need a new file.
bool same_layout(const platform::TelemetryLayoutBytes& a, const platform::TelemetryLayoutBytes& b) {
  return a.version == b.version && a.tick_rate == b.tick_rate &&
         a.buffer_length == b.buffer_length && a.variable_count == b.variable_count &&
         a.variable_headers == b.variable_headers;
}

}  // namespace

// The logger and the counts are references to members of the Recorder, which are declared before
// its files_ and so outlive this object. The Recorder fills in keep_bytes before it passes the
// options, so the default here is only a fallback.
Recorder::Files::Files(std::unique_ptr<platform::FileFolder> folder, platform::Clock& clock,
                       core::Logger& log, const RecorderOptions& options, RecorderCounts& counts)
    : folder_(std::move(folder)),
      clock_(clock),
      log_(log),
      options_(options),
      keep_bytes_(options.keep_bytes.value_or(kDefaultKeepBytes)),
      counts_(counts) {}

// run() has already closed the file on its own thread by the time the Recorder is destroyed;
// close() then finds no writer and returns.
Recorder::Files::~Files() {
  close();
}

// `step` may run twice, so it must be fit to repeat after a DiskFullError. Other errors, and those
// of the second run, go to the caller. When no recording could be removed, the original error is
// rethrown.
template <class Step>
void Recorder::Files::with_room(Step step) {
  try {
    step();
  } catch (const platform::DiskFullError&) {
    if (!make_room()) throw;
    step();  // once: a disk that fills again is a failure
  }
}

// An error in finishing is counted and logged but starts no pause, unlike failed(). The writer is
// let go either way, so the next frame can open a new file.
void Recorder::Files::close() {
  if (!writer_) return;
  try {
    with_room([&] { writer_->finish(); });
  } catch (const std::exception& error) {
    add(counts_.write_failures);
    core::metrics().recorder_write_failures.add();
    log_.error(fmt::format("Recording: cannot finish {}: {}", name_, error.what()));
  }
  drop_writer();
}

// The order matters: the last bytes are counted and the writer is asked about its chunks while it
// still exists, and it is released before the file is removed by name.
void Recorder::Files::drop_writer() {
  count_bytes();
  // A header alone is no recording: it goes, so a failing disk leaves no
  // empty files behind. A file removed under us may have a new owner.
  const bool empty = writer_->chunks_written() == 0 && !writer_->unlinked();
  writer_.reset();
  bytes_counted_ = 0;
  if (empty && folder_->remove(name_)) forget(name_);
}

void Recorder::Files::forget(const std::string& name) {
  begun_.erase(std::remove(begun_.begin(), begun_.end(), name), begun_.end());
}

// Adds only the growth since the last call: with 1000 bytes written and 700 already counted, 300
// are added. drop_writer() sets the counted bytes back to 0 because each writer counts from its
// own start.
void Recorder::Files::count_bytes() {
  if (!writer_) return;
  const std::uint64_t written = writer_->bytes_written();
  add(counts_.bytes_written, written - bytes_counted_);
  core::metrics().recorder_bytes.add(written - bytes_counted_);
  bytes_counted_ = written;
}

void Recorder::Files::failed(const std::exception& error) {
  add(counts_.write_failures);
  core::metrics().recorder_write_failures.add();
  // tell_resume_ is still set from an earlier failure or pause, so a retry that fails again each
  // minute adds to the counts but not to the log.
  if (!tell_resume_) {
    log_.error(fmt::format("Recording: {}; recording pauses and tries a new file each minute",
                           error.what()));
  }
  pause();
  // finish() is called without with_room() here: the step has already failed, and another error
  // must not leave this handler.
  if (writer_) {
    try {
      writer_->finish();
    } catch (const std::exception&) {
      // What was written up to the last whole chunk stays readable.
    }
    drop_writer();
  }
  paused_until_ns_ = clock_.monotonic_ns() + kPauseAfterFailure;
}

// Only open() ends what begins here, once a file is really begun. Regained space or an elapsed
// minute alone does not clear the paused flag.
void Recorder::Files::pause() {
  tell_resume_ = true;
  counts_.paused.store(true, std::memory_order_relaxed);
  core::metrics().recorder_paused.set(1);
}

// Needs an open writer. The pointer comparison comes first because it spares comparing the whole
// variable table for each frame while the layout object stays the same.
bool Recorder::Files::must_roll(const FrameCapture& frame) const {
  const platform::TelemetryCapture& capture = frame.capture;
  if (capture.layout != layout_ && !same_layout(*capture.layout, *layout_)) return true;
  const auto buffer_length = static_cast<std::size_t>(writer_->layout().buffer_length);
  if (capture.frame->bytes().size() != buffer_length) return true;
  // With a keep limit of 2 GiB a file rolls at 512 MiB. Requiring a written chunk keeps a tiny
  // limit from rolling a file that holds only its header, which would otherwise repeat with each
  // frame.
  if (writer_->chunks_written() > 0 &&
      writer_->bytes_written() >= keep_bytes_ / kFileShareOfLimit) {
    return true;
  }
  return frame.time.monotonic_ns - writer_->first_time().monotonic_ns >= options_.roll_ns;
}

bool Recorder::Files::open(const FrameCapture& frame) {
  if (low_space_ || (paused_until_ns_ && clock_.monotonic_ns() < *paused_until_ns_)) return false;
  try {
    if (folder_->make_if_missing()) log_.warning("Recording: the folder was gone; made it again");
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
      const std::string name = recording_file_name(frame.time.wall_ns, attempt);
      bool begun = false;
      // When the disk fills while the header is written, begin_file() removes its file again, so
      // the second run finds the same name free.
      with_room([&] { begun = begin_file(name, frame); });
      if (!begun) continue;
      name_ = name;
      begun_.push_back(name);
      add(counts_.files_begun);
      core::metrics().recorder_files.add();
      layout_ = frame.capture.layout;
      // Forgetting what was last written makes write_records() put the session info and state into
      // the new file too, so it can be read without the one before.
      session_info_.reset();
      state_.reset();
      count_bytes();
      if (std::exchange(tell_resume_, false)) {
        log_.info(fmt::format("Recording: resumed in {}", name));
        counts_.paused.store(false, std::memory_order_relaxed);
        core::metrics().recorder_paused.set(0);
      }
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

// writer_ is assigned only when the constructor succeeds; after an exception it is still null and
// open() can try again.
bool Recorder::Files::begin_file(const std::string& name, const FrameCapture& frame) {
  std::unique_ptr<platform::OutputFile> file = folder_->create_new(name);
  if (!file) return false;  // taken
  try {
    writer_ = std::make_unique<RecordingFileWriter>(std::move(file),
                                                    layout_of(*frame.capture.layout), frame.time);
  } catch (...) {
    folder_->remove(name);  // never an empty file
    throw;
  }
  return true;
}

void Recorder::Files::write_records(const FrameCapture& frame, std::uint64_t dropped) {
  const platform::TelemetryCapture& capture = frame.capture;
  if (dropped > 0) {
    with_room([&] { writer_->write_marker(frame.time, MarkerKind::frames_dropped, dropped); });
  }
  // The pointers are compared first and the contents only when they differ. The remembered copy is
  // replaced after the write, so a failed write does not pass for a recorded one.
  if (capture.session_info && capture.session_info != session_info_ &&
      !(session_info_ && session_info_->update == capture.session_info->update &&
        session_info_->text == capture.session_info->text)) {
    with_room([&] {
      writer_->write_session_info(frame.time, capture.session_info->update,
                                  capture.session_info->text);
    });
    session_info_ = capture.session_info;
  }
  with_room([&] { writer_->write_frame(frame.time, capture.tick_count, capture.frame->bytes()); });
  if (frame.state && (!state_ || *state_ != *frame.state)) {
    with_room([&] { writer_->write_state(frame.time, *frame.state); });
    state_ = frame.state;
  }
}

bool Recorder::Files::write(const FrameCapture& frame, std::uint64_t dropped) {
  const platform::TelemetryCapture& capture = frame.capture;
  // Returning true keeps run() from counting such a capture as a dropped frame.
  if (!capture.frame || !capture.layout) return true;  // nothing of ours to record
  // Comes before the writer is looked at, since it may drop a removed file or close the open one
  // for lack of space.
  check_disk(frame.time.monotonic_ns);
  if (writer_ && must_roll(frame)) close();
  // A simulator back with the same variable table brings its own copy of it:
  // keep that one, so the next frames are matched by pointer, not compared.
  if (writer_) layout_ = capture.layout;
  if (!writer_ && !open(frame)) return false;
  try {
    write_records(frame, dropped);
    add(counts_.frames_recorded);
    core::metrics().recorder_frames.add();
    count_bytes();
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
  // Only a frame brings the layout a file needs, so a marker cannot open one and is ignored
  // between files.
  if (!writer_) return;
  try {
    with_room([&] { writer_->write_marker(time, kind); });
    count_bytes();
  } catch (const std::exception& error) {
    failed(error);
  }
}

void Recorder::Files::close_quiet_chunk(std::int64_t now_ns) {
  // With the last record at 5.0 s, a call at 5.9 s leaves the chunk open and one at 6.0 s writes
  // it.
  if (!chunk_open() || now_ns - writer_->last_time().monotonic_ns < kQuietChunk) return;
  try {
    with_room([&] { writer_->close_open_chunk(); });
    count_bytes();
  } catch (const std::exception& error) {
    failed(error);
  }
}

void Recorder::Files::check_disk(std::int64_t now_ns) {
  // The flag lets the first check through whatever value the monotonic clock starts from.
  if (disk_checked_ && now_ns - disk_checked_ns_ < kDiskCheckEvery) return;
  disk_checked_ = true;
  disk_checked_ns_ = now_ns;
  if (writer_ && writer_->unlinked()) {
    log_.warning(fmt::format(
        "Recording: {} was removed while it was written; recording goes on in a new file", name_));
    forget(name_);
    // No finish() is tried, since the file no longer has its name in the folder. The same frame
    // then opens a new file.
    drop_writer();
  }
  const std::optional<platform::DiskSpace> space = folder_->space();
  if (!space) return;
  const std::uint64_t floor = low_space_floor(*space);
  if (!low_space_ && space->available < floor) {
    log_.warning(fmt::format("Recording: paused: {} MB free on its disk, under the {} MB kept free",
                             megabytes(space->available), megabytes(floor)));
    low_space_ = true;
    pause();
    close();
  } else if (low_space_ && space->available >= floor) {
    // The next open() reports the resumption, after the minute's wait if a failure set one as
    // well.
    low_space_ = false;
  }
}

bool Recorder::Files::remove(const platform::FolderFile& file, const std::string& why) {
  if (!folder_->remove(file.name)) return false;
  forget(file.name);
  add(counts_.files_removed);
  core::metrics().recorder_files_removed.add();
  log_.info(fmt::format("Recording: removed {} {}", file.name, why));
  return true;
}

// At least one removal is tried before the free space is asked for, because a write has just
// failed whatever the numbers say. Returns false when nothing was removed, which makes with_room()
// give up.
bool Recorder::Files::make_room() {
  const RecordingsOnDisk recordings = recordings_oldest_first(folder_->files(), begun_);
  bool removed = false;
  for (const platform::FolderFile& file :
       removable_recordings(recordings, writer_ ? name_ : std::string())) {
    if (removed) {
      // Enough once the disk has its free floor again; one file when the
      // space cannot be told.
      const std::optional<platform::DiskSpace> space = folder_->space();
      if (!space || space->available >= low_space_floor(*space)) break;
    }
    // remove() must stand on the left: the other way round, the first success would short-circuit
    // the later removals.
    removed = remove(file, "to make room on a full disk") || removed;
  }
  return removed;
}

void Recorder::Files::keep_limit() {
  const RecordingsOnDisk recordings = recordings_oldest_first(folder_->files(), begun_);
  // Files someone else removed are forgotten too.
  std::erase_if(begun_, [&](const std::string& name) {
    return std::none_of(recordings.oldest_first.begin(), recordings.oldest_first.end(),
                        [&](const platform::FolderFile& file) { return file.name == name; });
  });
  std::uint64_t total = recordings.total;
  for (const platform::FolderFile& file :
       removable_recordings(recordings, writer_ ? name_ : std::string())) {
    if (total <= keep_bytes_) break;
    // A file that cannot be removed stays in the total, so the next oldest is tried instead. With
    // a limit of 2000 MB and 2100 MB present, removing a 150 MB file leaves 1950 and ends the
    // loop.
    if (remove(file, fmt::format("to keep the folder under {} MB", megabytes(keep_bytes_)))) {
      total -= file.size;
    }
  }
}

}  // namespace quorvant::recording
