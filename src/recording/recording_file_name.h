#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvant::recording {

// The name of a file begun at wall time `wall_ns`: "YYYYMMDD-HHMMSS.qrec"
// (UTC), or with "-N" before the extension for the N-th try (N >= 2).
std::string recording_file_name(std::int64_t wall_ns, int attempt = 1);

// A recording's name split into its start ("YYYYMMDD-HHMMSS") and its
// attempt number; names order as the files were begun by the wall clock.
struct RecordingName {
  std::string start;
  int attempt = 1;
  auto operator<=>(const RecordingName&) const = default;
};

// The parts of a name recording_file_name() makes; nullopt for any other
// name (not a recording: never counted, never removed).
std::optional<RecordingName> parse_recording_file_name(const std::string& name);

}  // namespace quorvant::recording
