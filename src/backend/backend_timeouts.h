#pragma once

#include <chrono>

namespace quorvant::backend {

// The time-out of each backend request: it bounds the connect and each wait
// for data of the answer, and ten times it the whole exchange. Tests may
// shorten them.
struct BackendTimeouts {
  std::chrono::milliseconds telemetry{1000};
  std::chrono::milliseconds lap{2000};
  std::chrono::milliseconds session_event{2000};
  std::chrono::milliseconds session_advance{3000};
  std::chrono::milliseconds session_missed{3000};
  std::chrono::milliseconds session_status{3000};
};

}  // namespace quorvant::backend
