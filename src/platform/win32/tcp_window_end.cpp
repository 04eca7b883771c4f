#include "platform/tcp_window_end.h"

namespace quorvant::platform {

// Windows tells a connection's window only through SIO_TCP_INFO (Windows 10
// 1703 on), which Wine does not give to test it by: not used, so a client
// that reads nothing is left to the write stall alone there.
std::optional<std::uint64_t> tcp_window_end(std::uintptr_t) {
  return std::nullopt;
}

}  // namespace quorvant::platform
