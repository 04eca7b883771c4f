#include "console_win32.h"

#include <windows.h>

namespace quorvant::testing {

namespace {

bool replace_console() {
  if (GetConsoleWindow() != nullptr) return true;  // a real console, as on a desktop
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  const bool allocated = AllocConsole() != 0;
  // Where Wine has a display its console opens a window, which would take
  // the focus from the windows of the desktop tests: keep it out of the way.
  if (const HWND window = GetConsoleWindow(); window != nullptr) ShowWindow(window, SW_HIDE);
  SetStdHandle(STD_INPUT_HANDLE, in);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  return allocated;
}

}  // namespace

bool use_own_console() {
  // Once per program: children started earlier stay on the console they share with it.
  static const bool has_console = replace_console();
  return has_console;
}

}  // namespace quorvant::testing
