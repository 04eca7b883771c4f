#include "platform/command_line.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <exception>
#include <memory>

#include "platform/win32/wide_text.h"

namespace quorvant::platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  // The C runtime's argv is in the ANSI code page: read the wide command line.
  int count = 0;
  std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count),
                                                     &LocalFree);
  if (wide != nullptr) {
    try {
      std::vector<std::string> args;
      for (int i = 0; i < count; ++i) args.push_back(wide_to_utf8(wide.get()[i]));
      return args;
    } catch (const std::exception&) {
      // Unpaired surrogates: fall back to what the C runtime made of them.
    }
  }
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace quorvant::platform
