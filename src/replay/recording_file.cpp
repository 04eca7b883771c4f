/*
 * Puts the format's reader behind the RecordingFile interface: each call is passed straight on to
 * the one reader the object owns, which also holds the reading position, so next(), seek() and
 * rewind() affect one another.
 */
#include "replay/recording_file.h"

namespace quorvant::replay {

namespace {

class ReaderFile final : public RecordingFile {
 public:
  explicit ReaderFile(recording::RecordingReader reader) : reader_(std::move(reader)) {}

  // The layout is the reader's own, so the reference must not outlive this object.
  const recording::VariableLayout& layout() const override { return reader_.header().layout; }
  recording::CaptureTime first_time() const override { return reader_.first_time(); }
  recording::CaptureTime last_time() const override { return reader_.last_time(); }
  bool next(recording::Record& record) override { return reader_.next(record); }
  void seek(std::int64_t monotonic_ns) override { reader_.seek(monotonic_ns); }
  void rewind() override { reader_.rewind(); }
  std::vector<std::int64_t> lap_starts(std::int32_t lap) override {
    return reader_.lap_starts(lap);
  }

 private:
  recording::RecordingReader reader_;
};

}  // namespace

std::unique_ptr<RecordingFile> open_recording_file(const std::filesystem::path& path) {
  return std::make_unique<ReaderFile>(recording::RecordingReader(path));
}

std::unique_ptr<RecordingFile> open_recording_file(std::unique_ptr<platform::InputFile> file) {
  // Ownership of the open file passes to the reader.
  return std::make_unique<ReaderFile>(recording::RecordingReader(std::move(file)));
}

}  // namespace quorvant::replay
