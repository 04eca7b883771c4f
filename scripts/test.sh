#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build (unit, integration,
# end-to-end), then the Windows build's unit and integration tests under Wine
# (scripts/test-windows.sh), then the Linux build's replay of the recording
# that the Windows build made under Wine. Every suite runs even when one
# before it fails; the exit status is non-zero when any failed.
set -euo pipefail
cd "$(dirname "$0")/.."

# Paths relative to the checkout in the compiler cache, so a fresh clone reuses
# what another checkout compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

linux=0
{
  scripts/install-deps.sh &&
    cmake --preset release &&
    cmake --build --preset release &&
    ctest --preset release -j2
} || linux=$?

skipped=77
windows=0
QUORVANT_WINDOWS_SKIP_STATUS=$skipped scripts/test-windows.sh || windows=$?

# The round trip: what the Windows daemon recorded under Wine, played here.
round_trip=$skipped
handed=${QUORVANT_WINDOWS_BUILD:-build/windows}/tests/round-trip
if [[ -f $handed/windows.qrec ]]; then
  round_trip=0
  QUORVANT_WINDOWS_RECORDING_DIR=$PWD/$handed ctest --preset release -R '^WindowsRecording\.' ||
    round_trip=$?
fi

verdict() {
  case $1 in
    0) echo "passed" ;;
    "$skipped") echo "skipped (mingw-w64 or Wine cannot be installed here)" ;;
    *) echo "FAILED (status $1)" ;;
  esac
}
echo "Linux build and tests: $(verdict "$linux")"
echo "Windows build and tests under Wine: $(verdict "$windows")"
if ((round_trip == skipped)); then
  echo "Windows recording replayed on Linux: skipped (the Windows suite made no recording)"
else
  echo "Windows recording replayed on Linux: $(verdict "$round_trip")"
fi
((linux == 0 && (windows == 0 || windows == skipped) && (round_trip == 0 || round_trip == skipped)))
