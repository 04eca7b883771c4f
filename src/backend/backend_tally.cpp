#include "backend/backend_tally.h"

#include "backend/http_message.h"
#include "core/metrics.h"

namespace quorvant::backend {

namespace {

core::BackendOutcome outcome_of(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::no_connection:
      return core::BackendOutcome::refused;
    case HttpFailure::timed_out:
      return core::BackendOutcome::timeout;
    case HttpFailure::bad_answer:
      return core::BackendOutcome::bad_answer;
    case HttpFailure::error_status:
      return core::BackendOutcome::error_status;
    case HttpFailure::not_sent:
    case HttpFailure::broken:
      break;
  }
  return core::BackendOutcome::failed;
}

}  // namespace

BackendTally::BackendTally(core::BackendKind kind) noexcept
    : kind_(kind), started_(std::chrono::steady_clock::now()) {}

BackendTally::~BackendTally() {
  core::Metrics& metrics = core::metrics();
  metrics.backend_requests(kind_, outcome_).add();
  metrics.backend_duration.observe_ns(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now() - started_)
                                          .count());
}

void BackendTally::answered(int status) noexcept {
  outcome_ = status >= 200 && status <= 299 ? core::BackendOutcome::answered
                                            : core::BackendOutcome::error_status;
}

void BackendTally::failed(const std::exception& error) noexcept {
  const auto* http = dynamic_cast<const HttpError*>(&error);
  outcome_ = http ? outcome_of(http->failure()) : core::BackendOutcome::failed;
}

}  // namespace quorvant::backend
