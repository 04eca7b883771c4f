#pragma once

#include <chrono>
#include <cstdint>

namespace quorvant::platform {

// Turns on TCP keep-alive for the connected socket `socket` (a native
// handle): the first probe after `idle` without traffic, then one every
// `interval`, and the connection fails after `probes` unanswered ones (where
// the system lets that be set). So a peer that left the network without a
// close frees its connection. Failures are ignored: the socket then keeps the
// system's defaults.
void set_tcp_keep_alive(std::uintptr_t socket, std::chrono::seconds idle,
                        std::chrono::seconds interval, int probes);

}  // namespace quorvant::platform
