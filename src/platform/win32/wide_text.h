#pragma once

#include <string>
#include <string_view>

namespace quorvant::platform {

// The Windows API speaks UTF-16; the rest of the daemon speaks UTF-8. These
// convert at the seam. Both throw std::runtime_error on text that is not
// valid in its encoding, so bad bytes never turn into a different name.
std::wstring utf8_to_wide(std::string_view text);
std::string wide_to_utf8(std::wstring_view text);

}  // namespace quorvant::platform
