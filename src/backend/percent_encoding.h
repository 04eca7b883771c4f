#pragma once

#include <string>
#include <string_view>

namespace quorvant::backend {

// `text` as a URL query component: its bytes (UTF-8), with the unreserved
// characters A-Z, a-z, 0-9, "-", ".", "_" and "~" as they are and every other
// byte as "%" and two upper-case hexadecimal digits.
std::string percent_encode_component(std::string_view text);

}  // namespace quorvant::backend
