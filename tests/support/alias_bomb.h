#pragma once

#include <string>

namespace quorvant::testing {

// Session info whose WeekendInfo section is a small text that its aliases
// expand enormously: a scalar of `scalar_bytes` behind `levels` lists of ten
// aliases each (6,000 bytes and four levels: 60 MB from some 6 KB). A sound
// DriverInfo section follows it.
std::string alias_bomb_session_info(int scalar_bytes = 6000, int levels = 4);

}  // namespace quorvant::testing
