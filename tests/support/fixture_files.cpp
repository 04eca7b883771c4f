/*
 * Loads test data by a path relative to the directory compiled in as QUORVANT_FIXTURES_DIR.
 */
#include "fixture_files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvant::testing {

std::string fixture_text(const std::string& relative) {
  std::ifstream file(std::string(QUORVANT_FIXTURES_DIR) + "/" + relative, std::ios::binary);
  // Without this check a missing file would pass as empty text.
  if (!file) throw std::runtime_error("missing fixture " + relative);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

Json fixture_json(const std::string& relative) {
  return Json::parse(fixture_text(relative));
}

}  // namespace quorvant::testing
