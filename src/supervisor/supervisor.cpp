#include "supervisor/supervisor.h"

#include <fmt/format.h>

#include <exception>
#include <string>

#include "core/supervision.h"
#include "platform/clock.h"
#include "platform/instance_guard.h"
#include "platform/stop_signal.h"
#include "supervisor/dump_folder.h"
#include "supervisor/exit_words.h"

namespace quorvant::supervisor {

namespace {

// How one run of the daemon ended.
struct RunEnd {
  platform::ChildEnd end;
  bool hung = false;
  bool refused = false;
  std::string dump;         // the dump's file name, or ""
  std::string start_error;  // why it could not be started, or ""
};

double seconds_of(platform::Clock& clock) {
  return static_cast<double>(clock.monotonic_ns()) / 1e9;
}

// Waits for the child's end, writing the dump of a fault it reports, asking
// it to stop once the supervisor is stopped (and killing it when it does not
// end in time), and dumping and ending it once its heartbeat stops.
RunEnd watch(SupervisorParts& p, platform::SupervisedChild& child) {
  RunEnd run;
  std::uint64_t beats = child.beats();
  double last_beat = seconds_of(p.clock);
  double stop_asked_at = -1;
  while (true) {
    const platform::ChildWake wake = child.wait(kWatchStep);
    if (wake == platform::ChildWake::ended) break;
    if (wake == platform::ChildWake::fault_reported) {
      run.dump = child.dump_fault(p.dump_folder);
      continue;
    }
    const double now = seconds_of(p.clock);
    if (p.stop.raised()) {
      // Asked again every step: a daemon still starting up may not hear the first.
      child.request_stop();
      if (stop_asked_at < 0) {
        stop_asked_at = now;
      } else if (now - stop_asked_at > kStopPatience) {
        p.log.error("The daemon did not stop in time: ending it");
        child.kill();
        break;
      }
      continue;
    }
    if (const std::uint64_t seen = child.beats(); seen != beats) {
      beats = seen;
      last_beat = now;
      continue;
    }
    if (now - last_beat >= p.times.hang_after) {
      p.log.error(fmt::format("The daemon's main loop has not moved for {}: dumping and ending it",
                              seconds_in_words(now - last_beat)));
      run.dump = child.dump_hang(p.dump_folder);
      run.hung = true;
      break;
    }
  }
  run.end = child.end();
  run.refused = child.refused();
  if (run.dump.empty()) run.dump = child.own_dump_name();
  return run;
}

ExitKind kind_of(const RunEnd& run) {
  if (run.hung || !run.start_error.empty()) return ExitKind::abnormal;
  if (run.end.kind != platform::ChildEnd::Kind::exit_status) return ExitKind::abnormal;
  if (run.end.value == 0) return ExitKind::clean;
  // Status 1 is the refusal only when the daemon said so: a process ended
  // from outside on Windows (Task Manager, taskkill /f) also has status 1.
  if (run.end.value == 1 && run.refused) return ExitKind::refused;
  return ExitKind::abnormal;
}

std::string words_of(const RunEnd& run, const SupervisorTimes& times) {
  if (!run.start_error.empty()) return "could not start: " + run.start_error;
  if (run.hung) return "hung: no heartbeat for " + seconds_in_words(times.hang_after);
  return exit_in_words(run.end);
}

RunEnd run_once(SupervisorParts& p, std::int64_t restarts, const std::string& last_exit) {
  platform::ChildLaunch launch = p.daemon;
  launch.env.emplace_back(core::kRestartCountVariable, std::to_string(restarts));
  launch.env.emplace_back(core::kLastExitVariable, last_exit);
  try {
    auto child = p.start(launch);
    return watch(p, *child);
  } catch (const std::exception& error) {
    RunEnd run;
    run.start_error = error.what();
    return run;
  }
}

// The log line of an end that is not restarted; the supervisor's status.
int finish(SupervisorParts& p, ExitKind kind, const std::string& words) {
  switch (kind) {
    case ExitKind::clean:
      p.log.info("The daemon ended cleanly; the supervisor ends");
      return 0;
    case ExitKind::refused:
      p.log.error(
          "The daemon was refused: another daemon runs on this machine; the supervisor ends");
      return 1;
    case ExitKind::abnormal:
      break;
  }
  p.log.warning(fmt::format("Daemon ended: {}; the supervisor stops, so no restart", words));
  return 0;
}

}  // namespace

int run_supervisor(SupervisorParts& p, platform::InstanceGuard& guard) {
  const platform::InstanceCheck check = guard.check_single_instance();
  if (check == platform::InstanceCheck::already_running ||
      check == platform::InstanceCheck::null_handle) {
    p.log.error("CRITICAL: Another Quorvant supervisor is already running! Exiting.");
    return 1;
  }
  guard.listen_for_stop(p.stop);
  p.log.info("Supervising the daemon: a crash or a hang restarts it");
  RestartPolicy policy(p.clock, p.times.backoff);
  std::int64_t restarts = 0;
  std::string last_exit;
  while (true) {
    policy.started();
    const RunEnd run = run_once(p, restarts, last_exit);
    const double ran = policy.run_seconds();
    const ExitKind kind = kind_of(run);
    const std::string words = words_of(run, p.times);
    if (!run.dump.empty()) keep_newest_dumps(p.dump_folder);
    const RestartDecision decision = policy.ended(kind, p.stop.raised());
    if (!decision.restart) return finish(p, kind, words);
    p.log.warning(
        fmt::format("Daemon ended: {}; it ran {}{}; restart {} in {}", words, seconds_in_words(ran),
                    run.dump.empty() ? "" : "; dump " + (p.dump_folder / run.dump).string(),
                    restarts + 1, seconds_in_words(decision.delay)));
    if (!p.clock.sleep_unless_stopped(decision.delay, p.stop)) {
      p.log.info("The supervisor ends");
      return 0;
    }
    ++restarts;
    last_exit = words;
  }
}

}  // namespace quorvant::supervisor
