#pragma once

#include <cstdint>
#include <optional>

namespace quorvant::platform {

// Where the peer's receive window ends on the connected socket `socket` (a
// native handle): the bytes sent that it acknowledged plus the room it
// offers for more. A peer whose program reads moves it on; one whose program
// reads nothing leaves it where it is, however much its system still takes
// in meanwhile. nullopt where the system does not tell (Windows: not used).
std::optional<std::uint64_t> tcp_window_end(std::uintptr_t socket);

}  // namespace quorvant::platform
