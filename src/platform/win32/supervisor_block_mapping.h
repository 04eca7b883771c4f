#pragma once

#include <string>

#include "platform/supervisor_block.h"

namespace quorvant::platform {

// A supervisor block in a file mapping of the paging file, with the two
// events of a fault report: `fault` (the child's filter sets it) and
// `dumped` (the supervisor sets it once the dump is written). The supervisor
// makes all three inheritable and hands their numbers to the child as one
// token ("mapping:fault:dumped").
class SupervisorBlockMapping {
 public:
  // New, zeroed, inheritable; throws std::runtime_error when the system refuses.
  static SupervisorBlockMapping create();
  // The objects behind an inherited `token`; throws when it names none.
  static SupervisorBlockMapping open(const std::string& token);

  ~SupervisorBlockMapping();
  SupervisorBlockMapping(SupervisorBlockMapping&& other) noexcept;
  SupervisorBlockMapping& operator=(SupervisorBlockMapping&&) = delete;

  SupervisorBlock& block() const { return *block_; }
  void* fault_event() const { return fault_; }
  void* dumped_event() const { return dumped_; }
  std::string token() const;

 private:
  SupervisorBlockMapping(void* mapping, void* fault, void* dumped);

  void* mapping_;  // HANDLEs
  void* fault_;
  void* dumped_;
  SupervisorBlock* block_ = nullptr;
};

}  // namespace quorvant::platform
