/*
 * Computes how far into the sent stream the peer currently accepts data: with 1000 bytes
 * acknowledged and a window of 500, the end is 1500.
 */
#include "platform/tcp_window_end.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace quorvant::platform {

std::optional<std::uint64_t> tcp_window_end(std::uintptr_t socket) {
  tcp_info info{};
  // getsockopt overwrites this with the size it filled in.
  socklen_t length = sizeof info;
  if (::getsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
    return std::nullopt;
  }
  // An older kernel's shorter record has no peer window.
  if (length < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd) return std::nullopt;
  return info.tcpi_bytes_acked + info.tcpi_snd_wnd;
}

}  // namespace quorvant::platform
