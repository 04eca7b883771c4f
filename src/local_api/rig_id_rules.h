#pragma once

#include <string_view>

namespace quorvant::local_api {

// True for a rig id the production env file can hold on its one quoted line:
// non-empty UTF-8 without a double quote, a backslash or a control character
// (U+0000-U+001F, U+007F-U+009F).
bool is_acceptable_rig_id(std::string_view rig_id);

}  // namespace quorvant::local_api
