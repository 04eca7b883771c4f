#include "session/kick_triggers.h"

#include <utility>

void close_session(DaemonFields& f) {
  f.session_active = false;
  f.session_timer_started = false;
  f.kick_pending = false;
}

bool claim_and_close(DaemonFields& f, KickSequence sequence) {
  if (f.kick_in_progress) return false;
  f.kick_in_progress = true;
  if (sequence == KickSequence::miss_session) f.missed_session_in_progress = true;
  close_session(f);
  return true;
}

bool close_then_claim(DaemonFields& f) {
  close_session(f);
  return !std::exchange(f.kick_in_progress, true);
}
