#include "platform/tcp_keep_alive.h"

// clang-format off
#include <winsock2.h>
#include <mstcpip.h>
// clang-format on

namespace quorvant::platform {

// Windows fixes the number of probes (10 since Vista): `probes` is not used.
void set_tcp_keep_alive(std::uintptr_t socket, std::chrono::seconds idle,
                        std::chrono::seconds interval, int) {
  tcp_keepalive settings{};
  settings.onoff = 1;
  settings.keepalivetime =
      static_cast<ULONG>(std::chrono::duration_cast<std::chrono::milliseconds>(idle).count());
  settings.keepaliveinterval =
      static_cast<ULONG>(std::chrono::duration_cast<std::chrono::milliseconds>(interval).count());
  DWORD returned = 0;
  ::WSAIoctl(static_cast<SOCKET>(socket), SIO_KEEPALIVE_VALS, &settings, sizeof settings, nullptr,
             0, &returned, nullptr, nullptr);
}

}  // namespace quorvant::platform
