/*
 * Reads process states from the stat files under /proc and ends processes with SIGKILL. A process
 * that has exited but is not yet reaped (state Z) counts as gone in both lookups, so a killed
 * child is not reported while its parent has yet to wait for it.
 */
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "process_tree.h"

namespace quorvant::testing {

std::vector<std::int64_t> children_of(std::int64_t parent) {
  std::vector<std::int64_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // The process may have ended since the folder was listed.
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the name may hold spaces, so read after ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    std::int64_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != 'Z') found.push_back(std::stoll(name));
  }
  return found;
}

// `pid` must be positive, since kill() takes zero and negative ids for groups of processes.
void kill_process(std::int64_t pid) {
  ::kill(static_cast<pid_t>(pid), SIGKILL);
}

bool process_runs(std::int64_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state stands two characters after the last ')': "42 (a) b) Z 7" gives Z.
  return line.substr(line.rfind(')') + 2, 1) != "Z";
}

}  // namespace quorvant::testing
