#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/environment.h"
#include "platform/win32/wide_text.h"

namespace quorvant::platform {

// The Win32 environment block, not the C runtime's copy: _wputenv_s would
// remove a variable set to an empty value, and an empty RIG_ID must stay set.

namespace {

// Windows reads back at most this many UTF-16 units of a value (32,767 with
// the terminating NUL); a longer one would come back cut, so it is refused.
constexpr std::size_t kLongestValue = 32766;

std::optional<std::wstring> read_variable(const std::wstring& name) {
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD result =
        GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (result == 0) {
      // Zero is both "missing" and "empty": the last error tells them apart.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (result < value.size()) {
      value.resize(result);
      return value;
    }
    value.resize(result);  // too small: result is the size needed; the value may grow meanwhile
  }
}

std::optional<std::wstring> wide_name(std::string_view name) {
  try {
    return utf8_to_wide(name);
  } catch (const std::runtime_error&) {
    return std::nullopt;  // a name that is not UTF-8 names no variable
  }
}

}  // namespace

std::optional<std::string> ProcessEnvironment::get(std::string_view name) {
  const auto wide = wide_name(name);
  if (!wide || wide->empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto value = read_variable(*wide);
  if (!value) return std::nullopt;
  return wide_to_utf8(*value);
}

void ProcessEnvironment::set(std::string_view name, std::string_view value) {
  const std::string shown(name);
  const auto wide = wide_name(name);
  if (!wide || wide->empty() || wide->find(L'=') != std::wstring::npos) {
    throw std::runtime_error("cannot set " + shown + ": not a variable name");
  }
  std::wstring wide_value;
  try {
    wide_value = utf8_to_wide(value);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("cannot set " + shown + ": " + error.what());
  }
  if (wide_value.size() > kLongestValue) {
    throw std::runtime_error("cannot set " + shown + ": value longer than Windows keeps");
  }
  std::lock_guard lock(mutex_);
  if (read_variable(*wide) == wide_value) return;
  if (!SetEnvironmentVariableW(wide->c_str(), wide_value.c_str())) {
    throw std::runtime_error("cannot set " + shown + ": Windows error " +
                             std::to_string(GetLastError()));
  }
}

std::filesystem::path ProcessEnvironment::home_directory() {
  std::lock_guard lock(mutex_);
  if (auto profile = read_variable(L"USERPROFILE"); profile && !profile->empty()) return *profile;
  const auto drive = read_variable(L"HOMEDRIVE");
  const auto path = read_variable(L"HOMEPATH");
  if (path && !path->empty()) return drive.value_or(L"") + *path;
  return ".";
}

}  // namespace quorvant::platform
