#include "local_api/failed_key_attempts.h"

#include <algorithm>
#include <utility>

namespace quorvant::local_api {

FailedKeyAttempts::Address& FailedKeyAttempts::entry(const std::string& address, Time now) {
  auto found = addresses_.find(address);
  if (found == addresses_.end()) {
    if (addresses_.size() >= kMostAddresses) forget_the_stalest(now);
    found = addresses_.emplace(address, Address{}).first;
  }
  found->second.last_seen = now;
  return found->second;
}

// An address that is refused now is the last to be forgotten: forgetting it
// would lift its refusal.
void FailedKeyAttempts::forget_the_stalest(Time now) {
  const auto rank = [now](const auto& entry) {
    return std::pair(entry.second.refused_until > now, entry.second.last_seen);
  };
  const auto stalest = std::ranges::min_element(
      addresses_, [&rank](const auto& a, const auto& b) { return rank(a) < rank(b); });
  if (stalest != addresses_.end()) addresses_.erase(stalest);
}

bool FailedKeyAttempts::refuses(const std::string& address, Time now) {
  const auto found = addresses_.find(address);
  if (found == addresses_.end() || now >= found->second.refused_until) return false;
  found->second.last_seen = now;
  ++found->second.refused;
  return true;
}

std::optional<std::size_t> FailedKeyAttempts::record_failure(const std::string& address, Time now) {
  Address& entry = this->entry(address, now);
  while (!entry.failures.empty() && now - entry.failures.front() >= kWindow) {
    entry.failures.pop_front();
  }
  entry.failures.push_back(now);
  if (entry.failures.size() < kMostFailures) return std::nullopt;
  entry.failures.clear();
  entry.refused_until = now + kWindow;
  return std::exchange(entry.refused, 0);
}

}  // namespace quorvant::local_api
