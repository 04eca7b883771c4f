/*
 * Copies the argc entries of argv into owned strings, bytes unchanged.
 */
#include "platform/command_line.h"

namespace quorvant::platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace quorvant::platform
