/*
 * Returns a preset check result, held by default; `result` is public, so a test can change the
 * answer between two calls.
 */
#pragma once

#include "platform/instance_guard.h"

namespace quorvant::testing {

// Answers what the test sets.
class FakeInstanceGuard final : public platform::InstanceGuard {
 public:
  explicit FakeInstanceGuard(platform::InstanceCheck result = platform::InstanceCheck::held)
      : result(result) {}
  platform::InstanceCheck check_single_instance() override { return result; }
  platform::InstanceCheck result;
};

}  // namespace quorvant::testing
