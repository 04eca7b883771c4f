#include "platform/supervised_child.h"

#include <stdexcept>

namespace quorvant::platform {

std::unique_ptr<SupervisedChild> start_supervised_child(const ChildLaunch&) {
  throw std::runtime_error("the supervisor is not built for Windows yet");
}

}  // namespace quorvant::platform
