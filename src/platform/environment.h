#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant::platform {

// The process environment, UTF-8 in and UTF-8 out. Callers that must not
// interleave (the env-file loader and the setup endpoint) hold the
// environment lock around their calls.
class Environment {
 public:
  virtual ~Environment() = default;

  // The value of `name`, or nullopt when the variable does not exist. An
  // empty value exists and is returned as "".
  virtual std::optional<std::string> get(std::string_view name) = 0;

  // Sets `name` to `value` (an empty value stays set). Variables are never
  // removed. Throws std::runtime_error when the system refuses.
  virtual void set(std::string_view name, std::string_view value) = 0;

  // The user's home folder (HOME, or the password database, on POSIX;
  // USERPROFILE on Windows).
  virtual std::filesystem::path home_directory() = 0;
};

// The real process environment. Every get and set of the process goes
// through one object, which serialises them: a set may move the C library's
// table of variables under a concurrent read. A set to the value already
// there changes nothing, so the env files' reloads at the tick rate do not
// rewrite the table at all.
class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) override;
  void set(std::string_view name, std::string_view value) override;
  std::filesystem::path home_directory() override;

 private:
  std::mutex mutex_;
};

}  // namespace quorvant::platform
