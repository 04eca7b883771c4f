#pragma once

#include <string>

namespace quorvant::local_api {

// `seconds` since the epoch in the HTTP date format, e.g.
// "Sun, 06 Nov 1994 08:49:37 GMT" (the fraction is dropped).
std::string http_date(double seconds);

}  // namespace quorvant::local_api
