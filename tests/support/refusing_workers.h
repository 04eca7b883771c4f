#pragma once

#include <functional>
#include <stdexcept>

#include "core/workers.h"

namespace quorvant::testing {

// Workers that cannot start a thread: every spawn throws
// std::runtime_error("no thread for you").
class RefusingWorkers final : public core::Workers {
 public:
  void spawn(std::function<void()>) override { throw std::runtime_error("no thread for you"); }
};

}  // namespace quorvant::testing
