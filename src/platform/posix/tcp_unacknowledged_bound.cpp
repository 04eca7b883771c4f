/*
 * Limits how long sent data may stay unacknowledged before the kernel drops the connection, and
 * returns whether the kernel accepted the limit.
 */
#include "platform/tcp_unacknowledged_bound.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace quorvant::platform {

bool bound_unacknowledged_time(std::uintptr_t socket, std::chrono::milliseconds most) {
  const unsigned int milliseconds = static_cast<unsigned int>(most.count());
  return ::setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_USER_TIMEOUT, &milliseconds,
                      sizeof milliseconds) == 0;
}

}  // namespace quorvant::platform
