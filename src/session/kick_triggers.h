#pragma once

#include "core/daemon_state.h"
#include "core/kick_runner.h"

namespace quorvant::session {

// The state changes of the kick triggers. Each runs inside one hold of the
// state lock (DaemonState::with), so the test of kick_in_progress and every
// change that goes with it are seen together or not at all.

// Closes the session: session_active, session_timer_started and kick_pending
// false.
void close_session(core::DaemonFields& f);

// A guarded trigger (missed-start, immediate or forced kick): when no kick
// sequence runs, claims kick_in_progress (and missed_session_in_progress for
// the missed session) for `sequence` and closes the session, and returns
// true. Otherwise it changes nothing and returns false.
bool claim_and_close(core::DaemonFields& f, core::KickSequence sequence);

// A closing trigger (stop-in-grace, untimed end, lap-completed kick): closes
// the session whatever runs, then claims kick_in_progress when it is free.
// Returns whether the claim succeeded, that is whether to start a sequence.
bool close_then_claim(core::DaemonFields& f);

}  // namespace quorvant::session
