/*
 * Writes the YAML as plain text, so the aliases stay small until a reader expands them.
 */
#include "alias_bomb.h"

namespace quorvant::testing {

std::string alias_bomb_session_info(int scalar_bytes, int levels) {
  std::string yaml = "---\nWeekendInfo:\n TrackName: " + std::string(scalar_bytes, 'x') + "\n";
  // 11 is the length of "TrackName: ", which puts the anchor directly before the scalar.
  yaml.insert(yaml.find("TrackName: ") + 11, "&l0 ");
  for (int level = 1; level <= levels; ++level) {
    yaml += " Level" + std::to_string(level) + ": &l" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) yaml += (i ? ", *l" : "*l") + std::to_string(level - 1);
    yaml += "]\n";
  }
  yaml += "DriverInfo:\n DriverCarIdx: 0\n...\n";
  return yaml;
}

}  // namespace quorvant::testing
