#include "supervisor/supervisor_log_file.h"

#include <exception>

#include "core/rotating_log_file.h"

namespace quorvant::supervisor {

void SupervisorLogFile::append_line(std::string_view line) {
  try {
    core::RotatingLogFile(path_, line_end_).append_line(line);
  } catch (const std::exception&) {
    // Dropped, as the daemon's own file drops what the system refuses.
  }
}

}  // namespace quorvant::supervisor
