/*
 * Keeps variables in a map beside a fallback home folder, both guarded by one mutex, so tests can
 * change them while other threads read. The real process environment is not touched.
 */
#pragma once

#include <map>
#include <mutex>

#include "platform/environment.h"

namespace quorvant::testing {

// An in-memory process environment.
class FakeEnvironment final : public platform::Environment {
 public:
  explicit FakeEnvironment(std::filesystem::path home = "/nonexistent-home")
      : home_(std::move(home)) {}

  std::optional<std::string> get(std::string_view name) override {
    std::lock_guard lock(mutex_);
    auto it = vars_.find(std::string(name));
    // Only a missing name gives nullopt; a variable set to an empty string is returned as empty.
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  void set(std::string_view name, std::string_view value) override {
    std::lock_guard lock(mutex_);
    vars_[std::string(name)] = std::string(value);
  }
  // HOME when it is set and not empty, as on POSIX; else the given folder.
  std::filesystem::path home_directory() override {
    std::lock_guard lock(mutex_);
    // Looks in the map directly, because get() would lock the same non-recursive mutex again.
    const auto home = vars_.find("HOME");
    if (home != vars_.end() && !home->second.empty()) return home->second;
    return home_;
  }
  void set_home(std::filesystem::path home) {
    std::lock_guard lock(mutex_);
    home_ = std::move(home);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> vars_;
  std::filesystem::path home_;
};

}  // namespace quorvant::testing
