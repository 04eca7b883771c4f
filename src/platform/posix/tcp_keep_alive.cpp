/*
 * Turns on keep-alive probes for one socket and sets their timing. With 30 s idle, 5 s interval
 * and 3 probes, a silent peer is given up after about 30 + 3 * 5 = 45 seconds.
 */
#include "platform/tcp_keep_alive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace quorvant::platform {

void set_tcp_keep_alive(std::uintptr_t socket, std::chrono::seconds idle,
                        std::chrono::seconds interval, int probes) {
  const int fd = static_cast<int>(socket);
  const int on = 1;
  const int idle_seconds = static_cast<int>(idle.count());
  const int interval_seconds = static_cast<int>(interval.count());
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_seconds, sizeof idle_seconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_seconds, sizeof interval_seconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

}  // namespace quorvant::platform
