/*
 * Reads and sets the process's environment variables under one mutex, so that a get and a set
 * through the same object cannot overlap. The home directory comes from HOME, then the user
 * database, then the working directory.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/environment.h"

namespace quorvant::platform {

namespace {

std::optional<std::string> read_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // Copied while the caller holds the lock, since a later setenv may invalidate the pointer.
  return std::string(value);
}

}  // namespace

std::optional<std::string> ProcessEnvironment::get(std::string_view name) {
  std::lock_guard lock(mutex_);
  return read_variable(std::string(name));
}

void ProcessEnvironment::set(std::string_view name, std::string_view value) {
  std::lock_guard lock(mutex_);
  // An absent variable differs even from an empty value, so it is still set.
  if (read_variable(std::string(name)) == value) return;
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
    throw std::runtime_error("cannot set " + std::string(name) + ": " + std::strerror(errno));
  }
}

std::filesystem::path ProcessEnvironment::home_directory() {
  if (auto home = get("HOME"); home && !home->empty()) return *home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return ".";
}

}  // namespace quorvant::platform
