#include "local_api/rig_id_rules.h"

namespace quorvant::local_api {

bool is_acceptable_rig_id(std::string_view rig_id) {
  if (rig_id.empty()) return false;
  for (std::size_t i = 0; i < rig_id.size(); ++i) {
    const auto c = static_cast<unsigned char>(rig_id[i]);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') return false;
    // U+0080-U+009F are the two bytes C2 80 .. C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < rig_id.size()) {
      const auto next = static_cast<unsigned char>(rig_id[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

}  // namespace quorvant::local_api
