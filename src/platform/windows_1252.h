#pragma once

#include <string>
#include <string_view>

namespace quorvant::platform {

// The simulator writes its texts (session info, variable names) in
// Windows-1252; the rest of the daemon speaks UTF-8.

// `text` decoded from Windows-1252 into UTF-8. The five bytes that the code
// page leaves undefined become the control characters of the same number.
std::string windows_1252_to_utf8(std::string_view text);

// `text` (UTF-8) encoded as Windows-1252; characters the code page lacks, and
// bytes that are not UTF-8, become '?'.
std::string utf8_to_windows_1252(std::string_view text);

}  // namespace quorvant::platform
