#include "platform/tcp_unacknowledged_bound.h"

#include <winsock2.h>

namespace quorvant::platform {

namespace {

// The socket option that bounds a connection's retransmissions, in whole
// seconds (Windows Vista on); mingw-w64's headers do not name it.
constexpr int kTcpMaxRetransmitTime = 5;

}  // namespace

bool bound_unacknowledged_time(std::uintptr_t socket, std::chrono::milliseconds most) {
  const DWORD seconds = static_cast<DWORD>(std::chrono::ceil<std::chrono::seconds>(most).count());
  return ::setsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, kTcpMaxRetransmitTime,
                      reinterpret_cast<const char*>(&seconds), sizeof seconds) == 0;
}

}  // namespace quorvant::platform
