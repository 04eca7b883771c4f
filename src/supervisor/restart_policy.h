#pragma once

namespace quorvant::platform {
class Clock;
}

namespace quorvant::supervisor {

// How a daemon's run ended, for the restart rules.
enum class ExitKind {
  clean,     // exit status 0: --stop, Ctrl+C, the end of the session
  refused,   // it found another daemon running and left (status 1)
  abnormal,  // anything else: a crash, a kill, a hang, another status
};

// The back-off between restarts: the first delay, doubled after every
// restart up to the longest, and back to the first once a run lasted
// `settled_after` seconds.
struct Backoff {
  double first = 1.0;
  double longest = 60.0;
  double settled_after = 600.0;
};

struct RestartDecision {
  bool restart = false;
  double delay = 0;  // seconds to wait before the restart
};

// When to start the daemon again. It never gives up: nobody is at the rig to
// start it by hand.
class RestartPolicy {
 public:
  explicit RestartPolicy(platform::Clock& clock, Backoff backoff = {});

  // A daemon has been started now.
  void started();

  // Seconds since the last start.
  double run_seconds() const;

  // The run ended as `kind`; while the session ends (log-off, shutdown,
  // a stop request to the supervisor) nothing is restarted.
  RestartDecision ended(ExitKind kind, bool session_ending);

 private:
  platform::Clock& clock_;
  Backoff backoff_;
  long long started_ns_ = 0;
  double next_delay_;
};

}  // namespace quorvant::supervisor
