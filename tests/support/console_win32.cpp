#include "console_win32.h"

#include <windows.h>

namespace {

bool replace_console() {
  if (GetConsoleWindow() != nullptr) return true;  // a real console, as on a desktop
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  const bool allocated = AllocConsole() != 0;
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
