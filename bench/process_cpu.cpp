/*
 * Measures another process's CPU time in two ways: by parsing the running total the kernel shows
 * in /proc, and by blocking while perf counts over a window, then parsing the CSV it leaves in a
 * temporary file.
 */
#include "process_cpu.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

double process_cpu_seconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), {});
  // Fields after the command name, which may hold spaces, in parentheses.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // The text after the parenthesis begins with field 3, so `index` matches the kernel's own
  // numbering. With 100 ticks a second, a utime of 250 and a stime of 50 give 3 seconds.
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::stod(field);  // utime, stime
    if (index == 15) break;
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double process_cpu_seconds_over(pid_t pid, double seconds) {
  const std::string out = "/tmp/quorvant-bench-perf-" + std::to_string(::getpid()) + ".csv";
  const std::string command = "perf stat -e task-clock -x, -o " + out + " -p " +
                              std::to_string(pid) + " -- sleep " + std::to_string(seconds) +
                              " > /dev/null 2>&1";
  // perf counts for as long as its `sleep` child runs, so this call blocks for the whole window.
  if (std::system(command.c_str()) != 0) return -1;
  std::ifstream file(out);
  double milliseconds = -1;
  for (std::string line; std::getline(file, line);) {
    if (line.find(",task-clock,") == std::string::npos) continue;
    // "<not counted>" when it never ran in the window.
    milliseconds = line.starts_with("<not counted>") ? 0 : std::atof(line.c_str());
  }
  std::remove(out.c_str());
  return milliseconds / 1000;
}
