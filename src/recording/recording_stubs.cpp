// Placeholders while the format is being built; replaced file by file.
#include <stdexcept>

#include "recording/lap_timeline.h"
#include "recording/recorder.h"
#include "recording/recording_file_writer.h"
#include "recording/recording_reader.h"

namespace quorvant::recording {

class RecordingFileWriter::Chunk {};
// at_ is a unique_ptr to this type, so it must be complete before the destructor and the move
// operations below are defined.
struct RecordingReader::Position {};

RecordingFileWriter::RecordingFileWriter(std::unique_ptr<platform::OutputFile> file,
                                         const VariableLayout& layout, CaptureTime start,
                                         ChunkLimits limits)
    : file_(std::move(file)),
      layout_(layout),
      limits_(limits),
      first_time_(start),
      last_time_(start) {
  // The throw comes after the members are initialised, so they are destroyed again, and the caller
  // gets no writer.
  throw std::logic_error("recording writer not built yet");
}
RecordingFileWriter::~RecordingFileWriter() = default;
void RecordingFileWriter::write_frame(CaptureTime, std::int32_t, std::span<const std::byte>) {}
void RecordingFileWriter::write_session_info(CaptureTime, std::int32_t, std::string_view) {}
void RecordingFileWriter::write_state(CaptureTime, std::string_view) {}
void RecordingFileWriter::write_marker(CaptureTime, MarkerKind, std::uint64_t) {}
void RecordingFileWriter::finish() {}

RecordingReader::RecordingReader(const std::filesystem::path&) {
  // Both constructors from a path or a file throw, so no reader comes into being through them, and
  // the member bodies below serve to satisfy the linker.
  throw std::logic_error("recording reader not built yet");
}
RecordingReader::RecordingReader(std::unique_ptr<platform::InputFile>) {
  throw std::logic_error("recording reader not built yet");
}
// Defaulted here and not in the header, where Position is only declared and unique_ptr could not
// delete it.
RecordingReader::~RecordingReader() = default;
RecordingReader::RecordingReader(RecordingReader&&) noexcept = default;
RecordingReader& RecordingReader::operator=(RecordingReader&&) noexcept = default;
CaptureTime RecordingReader::first_time() const {
  return {};
}
CaptureTime RecordingReader::last_time() const {
  return {};
}
bool RecordingReader::next(Record&) {
  return false;
}
void RecordingReader::seek(std::int64_t) {}
void RecordingReader::rewind() {}
std::optional<std::int64_t> RecordingReader::lap_start(std::int32_t) {
  return std::nullopt;
}

// Returns an empty list without touching the reader, so its place does not move.
std::vector<RecordedLap> recorded_laps(RecordingReader&) {
  return {};
}
std::vector<RecordedDecision> recorded_decisions(RecordingReader&) {
  return {};
}

class Recorder::Files {};
// Unlike the reader's constructors this one succeeds. The folder parameter has no name and is not
// stored, so the folder is released once the call is over.
Recorder::Recorder(std::unique_ptr<platform::FileFolder>, platform::Clock& clock, core::Logger log,
                   RecorderOptions options)
    : clock_(clock), log_(std::move(log)), options_(options) {}
Recorder::~Recorder() = default;
void Recorder::record_frame(FrameCapture) {}
void Recorder::record_marker(CaptureTime, MarkerKind) {}
std::uint64_t Recorder::dropped() const {
  return 0;
}
void Recorder::drain() {}

}  // namespace quorvant::recording
