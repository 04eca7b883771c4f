/*
 * Copies the stream buffer in binary mode, so line endings are not translated on Windows.
 */
#include "file_text.h"

#include <fstream>
#include <sstream>

namespace quorvant::testing {

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quorvant::testing
