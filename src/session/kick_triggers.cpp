/*
 * Changes the session and kick flags for a trigger; the two claiming functions differ in whether a
 * running kick blocks the close.
 */
#include "session/kick_triggers.h"

#include <utility>

namespace quorvant::session {

void close_session(core::DaemonFields& f) {
  f.session_active = false;
  f.session_timer_started = false;
  f.kick_pending = false;
}

bool claim_and_close(core::DaemonFields& f, core::KickSequence sequence) {
  if (f.kick_in_progress) return false;
  f.kick_in_progress = true;
  if (sequence == core::KickSequence::miss_session) f.missed_session_in_progress = true;
  close_session(f);
  return true;
}

bool close_then_claim(core::DaemonFields& f) {
  close_session(f);
  // exchange leaves the flag true either way and yields its old value, so only a previously free
  // flag returns true.
  return !std::exchange(f.kick_in_progress, true);
}

}  // namespace quorvant::session
