#pragma once

#include <chrono>
#include <exception>

#include "core/metric_labels.h"

namespace quorvant::backend {

// Counts one backend request in the metrics when it goes out of scope: its
// kind, its outcome (a failure unless told otherwise) and how long it took.
class BackendTally {
 public:
  explicit BackendTally(core::BackendKind kind) noexcept;
  ~BackendTally();
  BackendTally(const BackendTally&) = delete;
  BackendTally& operator=(const BackendTally&) = delete;

  // The backend answered with `status`.
  void answered(int status) noexcept;
  // The request failed with `error` (an HttpError tells why).
  void failed(const std::exception& error) noexcept;

 private:
  core::BackendKind kind_;
  core::BackendOutcome outcome_ = core::BackendOutcome::failed;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace quorvant::backend
