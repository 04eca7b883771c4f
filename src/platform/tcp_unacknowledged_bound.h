#pragma once

#include <chrono>
#include <cstdint>

namespace quorvant::platform {

// Bounds how long data sent on the connected socket `socket` (a native
// handle) may stay unacknowledged: past `most` the connection fails, and its
// pending operations end with an error. So a peer that left the network
// without a close (a phone off the Wi-Fi) frees its connection in that time,
// which keep-alive cannot do while data is in flight. Set once; it costs
// nothing per write. Returns false when the system refused it (the socket
// then keeps the system's retransmission limit).
bool bound_unacknowledged_time(std::uintptr_t socket, std::chrono::milliseconds most);

}  // namespace quorvant::platform
