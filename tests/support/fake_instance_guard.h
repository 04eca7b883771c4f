#pragma once

#include "platform/instance_guard.h"

// Answers what the test sets.
class FakeInstanceGuard final : public InstanceGuard {
 public:
  explicit FakeInstanceGuard(InstanceCheck result = InstanceCheck::held) : result(result) {}
  InstanceCheck check_single_instance() override { return result; }
  InstanceCheck result;
};
