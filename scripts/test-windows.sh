#!/usr/bin/env bash
# Builds the daemon for Windows (mingw-w64, static .exe) and runs the unit and
# integration suites as Windows programs under Wine, with a virtual X display
# for the window tests. Skips, with a message, where mingw-w64 or Wine cannot
# be installed. Extra arguments go to ctest (e.g. -R windows).
#   QUORVANT_WINDOWS_SKIP_STATUS  exit status of a skip (default 0)
#   QUORVANT_WINDOWS_DEPS  cache of the Windows libraries and the Wine prefix
#                          (default ~/.cache/quorvant-windows)
#   QUORVANT_WINDOWS_BUILD build folder (default build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."

export QUORVANT_WINDOWS_DEPS=${QUORVANT_WINDOWS_DEPS:-$HOME/.cache/quorvant-windows}
build=${QUORVANT_WINDOWS_BUILD:-build/windows}

if ! scripts/install-windows-deps.sh; then
  echo "SKIPPED: the Windows build and its tests under Wine (mingw-w64 or Wine cannot be installed here)"
  exit "${QUORVANT_WINDOWS_SKIP_STATUS:-0}"
fi
scripts/build-windows-deps.sh

# ccache (when present) then hits across clones of the repo in other folders.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake --preset windows -B "$build" >/dev/null
# A cross-compiled unit of Beast at -O3 takes about a gigabyte: at most 8 jobs.
jobs=$(nproc)
((jobs > 8)) && jobs=8
cmake --build "$build" -j "$jobs"

export WINEPREFIX=$QUORVANT_WINDOWS_DEPS/wineprefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

started=()
own_wineserver=0
cleanup() {
  # Only what this script started: its display and its Wine server.
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  if ((own_wineserver == 1)); then "$wineserver" -k 2>/dev/null || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A virtual display of our own for the window tests.
display=""
for number in $(seq 90 120); do
  [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]] && continue
  Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  started+=($!)
  for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$number ]] && break
    sleep 0.1
  done
  if [[ -e /tmp/.X11-unix/X$number ]]; then
    display=":$number"
    break
  fi
done
if [[ -n $display ]]; then export DISPLAY=$display; else unset DISPLAY; fi

# One Wine server for the whole run, so each test program starts in a
# fraction of a second.
mkdir -p "$WINEPREFIX"
if "$wineserver" -p 2>/dev/null; then own_wineserver=1; fi
# The Wine prefix, made once and kept in the cache. Its windows stay
# unmanaged: no window manager runs on the test display, and Wine would wait
# two seconds for one on every hide and close of a window.
if [[ ! -f $WINEPREFIX/.quorvant-ready ]]; then
  scripts/wine-run.sh wineboot --init >/dev/null 2>&1
  scripts/wine-run.sh reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
  touch "$WINEPREFIX/.quorvant-ready"
fi
# Wine's own services start with the first program and live as long as the
# server; started by a test, they would keep its output pipe open and CTest
# would wait for them. Start them here, with nowhere to write.
scripts/wine-run.sh wineboot </dev/null >/dev/null 2>&1 || true

status=0
# A recording left by an earlier run must not pass for this run's.
rm -rf "$build/tests/round-trip"
ctest --test-dir "$build" --output-on-failure -j 2 "$@" || status=$?

# One CTest test is one Windows program: name the cases it skipped, and why.
log=$build/Testing/Temporary/LastTest.log
if [[ -f $log ]]; then
  awk '/: Skipped$/ { getline why; next }
       /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
         sub(/^\[  SKIPPED \] /, ""); sub(/ \([0-9]+ ms\)$/, "")
         print "skipped under Wine: " $0 (why != "" ? " (" why ")" : ""); why = "" }' "$log"
fi
exit $status
