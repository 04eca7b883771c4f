#pragma once

#include <string>
#include <vector>

namespace quorvant::platform {

// The program's arguments in UTF-8, program path first. On Windows they are
// read from the wide command line, so text outside the ANSI code page (a rig
// id, a user folder) arrives whole; elsewhere they are argv as given.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace quorvant::platform
