#pragma once

#include <cstddef>

namespace quorvant::platform {

// How much of the simulator's memory the reader takes up. A simulator's data
// buffer is a few kB to tens of kB and its session info well under 1 MB (a
// full grid's: 55 KB); these bounds are far above that, and far below what
// would let one block of memory cost the daemon seconds of a thread or
// documents of many megabytes. Past any of them the read fails, as for a
// header that lies.
namespace telemetry_bounds {

// One data buffer, copied at every freeze.
inline constexpr std::size_t kMaxBufferLength = std::size_t{4} << 20;

// The session-info text, copied and parsed once per revision.
inline constexpr std::size_t kMaxSessionInfoLength = std::size_t{1} << 20;

// The text one variable's values can take as a member of the raw variable
// map, at the longest each of its values can be written.
inline constexpr std::size_t kMaxVariableMemberBytes = std::size_t{1} << 20;

// The status document at its longest: every readable variable's member, the
// session-info sections, and room for the rest.
inline constexpr std::size_t kMaxStatusDocumentBytes = std::size_t{8} << 20;

// The rest: the telemetry record with its bindings and the daemon's own
// members, a few kB in any real document.
inline constexpr std::size_t kStatusDocumentRest = std::size_t{256} << 10;

}  // namespace telemetry_bounds

}  // namespace quorvant::platform
