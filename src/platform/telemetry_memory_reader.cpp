#include "platform/telemetry_memory_reader.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/telemetry_memory_error.h"
#include "platform/telemetry_memory_layout.h"
#include "platform/windows_1252.h"

namespace quorvant::platform {

namespace layout = telemetry_layout;

namespace {

// A writer rewrites a buffer in microseconds, so a copy that keeps being
// overtaken this often means the memory is not being written as it should.
constexpr int kCopyAttempts = 16;

struct NewestBuffer {
  int index = 0;
  std::int32_t tick_count = 0;
};

NewestBuffer find_newest(const TelemetryHeader& header) {
  NewestBuffer newest;
  for (int i = 0; i < header.buffer_count; ++i) {
    const std::int32_t tick = header.tick_counts[i];
    if (i == 0 || tick > newest.tick_count) newest = {i, tick};
  }
  return newest;
}

// Far above what the simulator writes (some hundred kilobytes); more is taken
// for a broken header rather than copied and parsed.
constexpr std::int64_t kMaxSessionInfoLength = std::int64_t{16} << 20;

// Why the session info cannot be read where the header places it; empty
// when it can.
std::string session_info_problem(const SessionInfoPlace& place, std::size_t size) {
  if (place.length > kMaxSessionInfoLength) {
    return fmt::format("session info of {} bytes exceeds the limit of {}", place.length,
                       kMaxSessionInfoLength);
  }
  if (place.offset < 0 || place.length < 0 ||
      static_cast<std::uint64_t>(place.offset) + static_cast<std::uint64_t>(place.length) > size) {
    return fmt::format(
        "session info (offset {}, length {}) lies outside the {}-byte telemetry memory",
        place.offset, place.length, size);
  }
  return {};
}

// The text up to its first NUL (the simulator pads it), as the memory holds it.
std::string_view session_info_raw_text(const std::vector<std::byte>& bytes) {
  const char* chars = reinterpret_cast<const char*>(bytes.data());
  std::string_view text(chars, bytes.size());
  return text.substr(0, text.find('\0'));
}

// The same as UTF-8.
std::string session_info_text(const std::vector<std::byte>& bytes) {
  return windows_1252_to_utf8(session_info_raw_text(bytes));
}

}  // namespace

TelemetryMemoryReader::TelemetryMemoryReader(std::span<const std::byte> memory)
    : TelemetryMemoryReader(std::make_unique<const MappedTelemetryMemory>(memory)) {}

TelemetryMemoryReader::TelemetryMemoryReader(std::unique_ptr<const TelemetryMemorySource> source)
    : source_(std::move(source)) {}

std::optional<TelemetryHeaderBytes> TelemetryMemoryReader::header_bytes() const {
  TelemetryHeaderBytes header;
  if (source_->size() < layout::kHeaderSize || !source_->copy(0, header.bytes)) return std::nullopt;
  return header;
}

TelemetryHeaderBytes TelemetryMemoryReader::required_header_bytes() const {
  if (source_->size() < layout::kHeaderSize) {
    throw TelemetryMemoryError(
        fmt::format("telemetry memory of {} bytes is too short for its header", source_->size()));
  }
  TelemetryHeaderBytes header;
  copy(0, header.bytes);
  return header;
}

void TelemetryMemoryReader::copy(std::size_t offset, std::span<std::byte> to) const {
  if (!source_->copy(offset, to)) {
    throw TelemetryMemoryError(fmt::format(
        "telemetry memory is shorter than the {} bytes it had when opened", source_->size()));
  }
}

bool TelemetryMemoryReader::connected() const {
  const auto header = header_bytes();
  return header && telemetry_connected(*header);
}

std::optional<std::int32_t> TelemetryMemoryReader::connected_tick() const {
  const auto header = header_bytes();
  if (!header || !telemetry_connected(*header)) return std::nullopt;
  try {
    return find_newest(read_telemetry_header(*header, source_->size())).tick_count;
  } catch (const TelemetryMemoryError&) {
    return std::nullopt;
  }
}

void TelemetryMemoryReader::freeze() {
  Copied copied = copy_newest_buffer();
  take_session_info(copied.session_info);
  frame_ = std::move(copied.frame);
  frame_tick_ = copied.tick_count;
}

TelemetryCapture TelemetryMemoryReader::capture() const {
  return {frame_, frame_tick_, layout_, session_info_bytes_};
}

TelemetryMemoryReader::Copied TelemetryMemoryReader::copy_newest_buffer() {
  for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
    const TelemetryHeaderBytes header_bytes = required_header_bytes();
    const TelemetryHeader header = read_telemetry_header(header_bytes, source_->size());
    take_variable_table(header);
    const NewestBuffer newest = find_newest(header);
    auto bytes = std::make_unique_for_overwrite<std::byte[]>(header.buffer_length);
    copy(header.buffer_offsets[newest.index], {bytes.get(), header.buffer_length});
    alignas(4) std::array<std::byte, 4> tick_after{};
    copy(tick_count_offset(newest.index), tick_after);
    if (std::bit_cast<std::int32_t>(tick_after) == newest.tick_count) {
      return {
          std::make_shared<const TelemetryFrame>(table_, std::move(bytes), header.buffer_length),
          newest.tick_count, read_session_info_place(header_bytes)};
    }
  }
  throw TelemetryMemoryError(
      fmt::format("telemetry buffer changed during each of {} copies; the data cannot be frozen",
                  kCopyAttempts));
}

void TelemetryMemoryReader::take_variable_table(const TelemetryHeader& header) {
  const TableKey key{header.variable_count, header.variable_headers_offset};
  if (table_ && key == table_key_) {
    if (layout_->buffer_length != static_cast<std::int32_t>(header.buffer_length) ||
        layout_->version != header.version || layout_->tick_rate != header.tick_rate) {
      take_layout(header, layout_->variable_headers);
    }
    return;
  }
  std::vector<std::byte> headers(static_cast<std::size_t>(header.variable_count) *
                                 layout::kVariableHeaderSize);
  copy(header.variable_headers_offset, headers);
  table_ = std::make_shared<const TelemetryVariableTable>(
      TelemetryVariableTable::parse(headers, header.variable_count));
  table_key_ = key;
  take_layout(header, std::move(headers));
}

void TelemetryMemoryReader::take_layout(const TelemetryHeader& header,
                                        std::vector<std::byte> headers) {
  layout_ = std::make_shared<const TelemetryLayoutBytes>(TelemetryLayoutBytes{
      header.version, header.tick_rate, static_cast<std::int32_t>(header.buffer_length),
      header.variable_count, std::move(headers)});
}

void TelemetryMemoryReader::take_session_info(SessionInfoPlace place) {
  if (session_info_ && session_info_place_ == place) return;
  for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
    if (std::string problem = session_info_problem(place, source_->size()); !problem.empty()) {
      session_info_ = SessionInfoDocument::unreadable(std::move(problem));
      session_info_bytes_.reset();
      session_info_place_ = place;
      return;
    }
    std::vector<std::byte> bytes(static_cast<std::size_t>(place.length));
    copy(static_cast<std::size_t>(place.offset), bytes);
    const SessionInfoPlace after = read_session_info_place(required_header_bytes());
    if (after == place) {
      session_info_ = std::make_unique<SessionInfoDocument>(session_info_text(bytes));
      session_info_bytes_ = std::make_shared<const SessionInfoBytes>(
          SessionInfoBytes{place.update, std::string(session_info_raw_text(bytes))});
      session_info_place_ = place;
      return;
    }
    place = after;
  }
  // Still changing: keep the last good version and try again at the next freeze.
  session_info_place_.reset();
  if (!session_info_) {
    session_info_ = SessionInfoDocument::unreadable("session info kept changing while it was read");
  }
}

std::shared_ptr<const Json> TelemetryMemoryReader::session_section(std::string_view name) {
  if (!session_info_) throw std::runtime_error("no telemetry has been frozen yet");
  return session_info_->section(name);
}

}  // namespace quorvant::platform
