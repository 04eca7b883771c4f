#include "platform/supervisor_link.h"

namespace quorvant::platform {

std::unique_ptr<SupervisorLink> open_supervisor_link(Environment&) {
  return nullptr;
}

}  // namespace quorvant::platform
