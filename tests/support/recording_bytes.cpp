#include "recording_bytes.h"

#include <algorithm>
#include <cstring>

#include "platform/telemetry_memory_layout.h"
#include "platform/telemetry_variable_table.h"
#include "recording/byte_order.h"
#include "recording/format_bytes.h"
#include "recording/recording_format.h"
#include "recording/zstd_codec.h"

namespace quorvant::testing {

namespace layout = platform::telemetry_layout;
using recording::put_le;

namespace {

void put_i32(std::byte* at, std::int32_t value) {
  std::memcpy(at, &value, sizeof value);
}

int lap_offset_in(const recording::VariableLayout& layout) {
  const auto table =
      platform::TelemetryVariableTable::parse(layout.variable_headers, layout.variable_count);
  const platform::TelemetryVariable* lap = table.find("Lap");
  if (lap == nullptr || lap->value_type() != platform::TelemetryValueType::integer ||
      lap->end() == 0 || lap->end() > static_cast<std::size_t>(layout.buffer_length)) {
    return -1;
  }
  return static_cast<int>(lap->offset);
}

}  // namespace

recording::VariableLayout variable_layout(const std::vector<std::string>& names,
                                          std::int32_t buffer_length) {
  recording::VariableLayout result;
  result.version = layout::kVersion;
  result.tick_rate = 60;
  result.variable_count = static_cast<std::int32_t>(names.size());
  result.buffer_length = std::max(4 * result.variable_count, buffer_length);
  result.variable_headers.resize(names.size() * layout::kVariableHeaderSize);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::byte* header = result.variable_headers.data() + i * layout::kVariableHeaderSize;
    const bool time = names[i].ends_with("Time");
    put_i32(header + layout::kTypeInVariable,
            static_cast<std::int32_t>(time ? platform::TelemetryValueType::float32
                                           : platform::TelemetryValueType::integer));
    put_i32(header + layout::kOffsetInVariable, static_cast<std::int32_t>(4 * i));
    put_i32(header + layout::kCountInVariable, 1);
    std::memcpy(header + layout::kNameInVariable, names[i].data(),
                std::min<std::size_t>(names[i].size(), 31));
  }
  return result;
}

RecordingBytes::RecordingBytes(recording::VariableLayout layout, recording::CaptureTime start)
    : layout_(std::move(layout)), lap_offset_(lap_offset_in(layout_)) {
  out_ = recording::file_header_bytes(layout_, start);
}

void RecordingBytes::head(std::uint8_t kind, recording::CaptureTime time) {
  if (entry_.records++ == 0) entry_.first = time;
  entry_.last = time;
  recording::put_record_head(raw_, static_cast<recording::RecordKind>(kind), time);
}

RecordingBytes& RecordingBytes::frame(recording::CaptureTime time, std::int32_t tick,
                                      std::span<const std::byte> stored, std::uint8_t encoding) {
  head(1, time);
  raw_ += static_cast<char>(encoding);
  put_le<std::int32_t>(raw_, tick);
  raw_.append(reinterpret_cast<const char*>(stored.data()), stored.size());
  // The chunk's lap range, from the frame as a reader decodes it.
  if (encoding == 0 || frame_.size() != stored.size()) frame_.assign(stored.size(), std::byte{0});
  for (std::size_t i = 0; i < stored.size(); ++i) frame_[i] ^= stored[i];
  if (lap_offset_ >= 0 && static_cast<std::size_t>(lap_offset_) + 4 <= frame_.size()) {
    const auto lap = recording::get_le<std::int32_t>(frame_, static_cast<std::size_t>(lap_offset_));
    if (entry_.frames == 0) entry_.first_lap = lap;
    entry_.last_lap = lap;
  }
  ++entry_.frames;
  return *this;
}

RecordingBytes& RecordingBytes::session_info(recording::CaptureTime time, std::int32_t update,
                                             std::string_view text) {
  head(2, time);
  put_le<std::int32_t>(raw_, update);
  put_le<std::uint32_t>(raw_, static_cast<std::uint32_t>(text.size()));
  raw_ += text;
  chunk_has_session_info_ = true;
  return *this;
}

RecordingBytes& RecordingBytes::state(recording::CaptureTime time, std::string_view json) {
  head(3, time);
  put_le<std::uint32_t>(raw_, static_cast<std::uint32_t>(json.size()));
  raw_ += json;
  return *this;
}

RecordingBytes& RecordingBytes::marker(recording::CaptureTime time, std::uint8_t kind,
                                       std::uint64_t count) {
  head(4, time);
  raw_ += static_cast<char>(kind);
  put_le<std::uint64_t>(raw_, count);
  return *this;
}

RecordingBytes& RecordingBytes::close_chunk() {
  namespace format = recording::format;
  if (entry_.records == 0) return *this;
  std::string payload;
  recording::ZstdCompressor().compress(recording::as_bytes(raw_), payload);
  entry_.offset = out_.size();
  entry_.size = format::kChunkHeaderSize + payload.size();
  entry_.session_info_chunk = session_info_chunk_;
  out_ += recording::chunk_header_bytes(entry_, payload, raw_.size());
  out_ += payload;
  index_.push_back(entry_);
  if (chunk_has_session_info_) session_info_chunk_ = entry_.offset;
  entry_ = {};
  raw_.clear();
  frame_.clear();
  chunk_has_session_info_ = false;
  return *this;
}

std::string RecordingBytes::finish(bool cut_short) {
  close_chunk();
  if (cut_short) return out_;
  return out_ + recording::index_and_trailer_bytes(index_, out_.size());
}

}  // namespace quorvant::testing
