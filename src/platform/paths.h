#pragma once

#include <filesystem>

namespace quorvant::platform {

// The folder that holds the daemon's own program file.
std::filesystem::path program_directory();

// The daemon's own program file (what a supervisor starts again).
std::filesystem::path program_file();

// True when built for Windows: selects the Windows layout of the config
// directory and CRLF line ends in the files the daemon writes.
#ifdef _WIN32
inline constexpr bool kWindowsHost = true;
#else
inline constexpr bool kWindowsHost = false;
#endif

}  // namespace quorvant::platform
