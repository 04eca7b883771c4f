#!/usr/bin/env bash
# The rig on this machine: builds everything, then starts the backend
# emulator with a short queue of drivers, the simulator emulator (on a
# private Xvfb display when there is no DISPLAY, or with --xvfb; on your own
# display the daemon really moves the pointer and types) and the daemon with
# a rig id, and serves the sample overlay (tools/overlay) on port 3010. A
# small stand-in for the overlay puts each driver in the car when their
# session is waiting (--manual leaves that to you).
# --build-dir DIR uses binaries already built there instead of building.
# --api-key KEY locks the daemon's writes with that venue key (16 or more
# printable ASCII characters); the demo's own commands then send it.
# --replay FILE... plays recordings (quorvant-daemon --record) instead: the
# daemon, without a rig id, reads what was recorded; no backend, no emulator
# (--speed X, --from S, --lap N and --loop go to quorvant-replay).
# Ctrl+C stops everything.
set -euo pipefail
cd "$(dirname "$0")/.."

manual=0
api_key=
private_display=0
build=
replay=()
replay_options=()
while (($# > 0)); do
  case "$1" in
    --replay)
      replay+=("$(realpath "${2:?--replay needs a recording file}")")
      shift
      while (($# > 1)) && [[ $2 != --* ]]; do
        replay+=("$(realpath "$2")")
        shift
      done
      ;;
    --speed | --from | --lap)
      replay_options+=("$1" "${2:?$1 needs a value}")
      shift
      ;;
    --loop) replay_options+=(--loop) ;;
    --api-key)
      api_key=${2:?--api-key needs a key}
      shift
      ;;
    --manual) manual=1 ;;
    --xvfb) private_display=1 ;;
    --build-dir)
      build=${2:?--build-dir needs a folder}
      shift
      ;;
    -h | --help)
      sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "unknown option: $1 (try --help)" >&2
      exit 2
      ;;
  esac
  shift
done

if [[ -z $build ]]; then
  scripts/install-deps.sh
  cmake --preset release
  cmake --build --preset release
  build=build/release
fi
demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo/home"
memory=$demo/sim-memory

pids=()
stop_all() {
  trap - INT TERM EXIT
  echo
  echo "Stopping the rig..."
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  echo "Stopped. Logs: $demo/*.log"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

for port in 3008 3009 3010; do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "Port $port is in use; stop what runs there first." >&2
    exit 1
  fi
done

if ((${#replay[@]} > 0)); then
  "$build/src/quorvant-replay" --info "${replay[@]}" || exit 1
  QUORVANT_SIM_MEMORY="$memory" "$build/src/quorvant-replay" "${replay[@]}" "${replay_options[@]}" \
    >"$demo/replay.log" 2>&1 &
  pids+=($!)
  # Replay is for looking: without a rig id the daemon posts nothing and opens no session.
  env -u RIG_ID HOME="$PWD/$demo/home" USERPROFILE="$PWD/$demo/home" QUORVANT_SIM_MEMORY="$memory" \
    "$build/src/quorvant-daemon" >"$demo/daemon.log" 2>&1 &
  pids+=($!)
  cat <<TEXT

Replaying ${replay[*]} (no rig id):
  daemon status document:  http://127.0.0.1:3009/status
  logs:                    $demo/daemon.log, replay.log
Press Ctrl+C to stop everything.

TEXT
  tail -n +1 -f "$demo/replay.log" "$demo/daemon.log" &
  pids+=($!)
  wait "${pids[0]}" || true
  echo "The replay has ended."
  exit 0
fi

if [[ -z "${DISPLAY:-}" || $private_display == 1 ]]; then
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$demo/display" 2>"$demo/xvfb.log" &
  pids+=($!)
  for _ in $(seq 50); do [[ -s $demo/display ]] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$demo/display")"
  echo "Private X display $DISPLAY (Xvfb)"
fi

"$build/tools/backend-emulator" --port 3008 >"$demo/backend.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q "listening on" "$demo/backend.log" 2>/dev/null && break; sleep 0.1; done
curl -sf -X POST http://127.0.0.1:3008/admin/drivers -H 'Content-Type: application/json' -d '{
  "drivers": [
    {"name": "Ana", "session_limits": {"session_max_minutes": 1, "session_max_laps": null,
                                       "session_grace_period_finish_lap": true}},
    {"name": "Ben", "session_limits": {"session_max_minutes": 1, "session_max_laps": null,
                                       "session_grace_period_finish_lap": true},
     "personal_best_ms": 15500},
    {"name": "Cleo", "session_limits": {"session_max_minutes": 1, "session_max_laps": null,
                                        "session_grace_period_finish_lap": false}}
  ]}' >/dev/null

"$build/tools/sim-emulator" --memory "$memory" --lap-seconds 15 \
  --track "Circuit de Spa-Francorchamps" --layout "Grand Prix" --car "Porsche 911 GT3 R" \
  >"$demo/sim.log" 2>&1 &
pids+=($!)

# The key goes in on standard input, never on a command line others can read.
authorization=()
if [[ -n $api_key ]]; then
  printf '%s\n' "$api_key" |
    HOME="$PWD/$demo/home" USERPROFILE="$PWD/$demo/home" "$build/src/quorvant-daemon" --set-api-key - ||
    exit 2
  authorization=(-H "Authorization: Bearer $api_key")
fi

HOME="$PWD/$demo/home" USERPROFILE="$PWD/$demo/home" QUORVANT_SIM_MEMORY="$memory" RIG_ID=demo-rig \
  "$build/src/quorvant-daemon" >"$demo/daemon.log" 2>&1 &
pids+=($!)

# The sample overlay, from a plain static server (another origin than the
# daemon's, as a real overlay would be).
python3 -m http.server 3010 --bind 0.0.0.0 --directory tools/overlay >"$demo/overlay.log" 2>&1 &
pids+=($!)

cat <<TEXT

The rig is running (rig id "demo-rig"):
  daemon status document:  http://127.0.0.1:3009/status
  live stream (SSE):       curl -N 'http://127.0.0.1:3009/stream?fields=telemetry.speed&hz=2'
  sample overlay:          http://127.0.0.1:3010/  (WebSocket: http://127.0.0.1:3010/?transport=ws)
  backend queue and log:   http://127.0.0.1:3008/admin/state
  logs:                    $demo/daemon.log, sim.log, backend.log, overlay.log
Put a driver in the car yourself:
  curl -X POST http://127.0.0.1:3009/command ${api_key:+-H 'Authorization: Bearer <the key>' }-d '{"command": "enter_car", "args": {"sessionLimits": {"session_max_minutes": 1}}}'
Press Ctrl+C to stop everything.

TEXT

# The overlay's part: when a driver's session waits and the car is in the
# garage, put them in the car with the session's limits.
overlay_step() {
  curl -sf --max-time 2 http://127.0.0.1:3009/status | python3 -c '
import json, sys
doc = json.load(sys.stdin)
waiting = doc["session_active"] and not doc["session_timer_started"] and not doc["kick_in_progress"]
in_garage = not doc["telemetry"].get("is_on_track", False)
if waiting and in_garage and not doc["command_active"]:
    print(json.dumps({"command": "enter_car", "args": {"sessionLimits": doc["session_limits"]}}))
' 2>/dev/null || true
}

tail -n +1 -f "$demo/daemon.log" &
pids+=($!)
while true; do
  if [[ $manual == 0 ]]; then
    command=$(overlay_step)
    if [[ -n $command ]]; then
      curl -sf --max-time 2 -X POST http://127.0.0.1:3009/command "${authorization[@]}" \
        -d "$command" >/dev/null || true
      sleep 10
    fi
  fi
  sleep 2
done
