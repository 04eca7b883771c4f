#include <fmt/format.h>

#include <chrono>

#include "recording/recorder.h"

namespace quorvant::recording {

std::string recording_file_name(std::int64_t wall_ns, int attempt) {
  using namespace std::chrono;
  const sys_seconds seconds =
      floor<std::chrono::seconds>(sys_time<nanoseconds>(nanoseconds(wall_ns)));
  const sys_days day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss time(seconds - day);
  std::string name = fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", int(date.year()),
                                 unsigned(date.month()), unsigned(date.day()), time.hours().count(),
                                 time.minutes().count(), time.seconds().count());
  if (attempt > 1) name += fmt::format("-{}", attempt);
  return name + ".qrec";
}

}  // namespace quorvant::recording
