#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace quorvant::testing {

// True when this Windows program runs under Wine, which lacks a few of the
// system's behaviours (a test skips those, saying why).
inline bool under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace quorvant::testing
