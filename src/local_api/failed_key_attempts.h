#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace quorvant::local_api {

// The writes without the right venue key, by client address: an address
// that fails kMostFailures times within a minute is refused for the next
// minute, which bounds how fast anyone on the network can guess. Used on the
// server thread only.
class FailedKeyAttempts {
 public:
  static constexpr std::size_t kMostFailures = 10;
  static constexpr std::chrono::seconds kWindow{60};
  // Addresses remembered at most; past it the one seen longest ago is
  // forgotten, so a flood of addresses cannot grow the table.
  static constexpr std::size_t kMostAddresses = 1024;

  using Time = std::chrono::duration<double>;  // the clock seam's seconds

  // True while `address` is refused; counts the refusal for report().
  bool refuses(const std::string& address, Time now);

  // Counts a write from `address` without the right key. When this failure
  // begins a refusal (at most once a window), the count of its writes that
  // were refused during its previous refusal, for the one log line; else
  // nullopt.
  std::optional<std::size_t> record_failure(const std::string& address, Time now);

 private:
  struct Address {
    std::deque<Time> failures;  // within the last window, oldest first
    Time refused_until{0};
    std::size_t refused = 0;  // during the current or last refusal
    Time last_seen{0};
  };

  Address& entry(const std::string& address, Time now);
  void forget_the_stalest(Time now);

  std::map<std::string, Address> addresses_;
};

}  // namespace quorvant::local_api
