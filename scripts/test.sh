#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build (unit, integration,
# end-to-end), then the Windows build's unit and integration tests under Wine
# (scripts/test-windows.sh). Both suites run even when the first fails; the
# exit status is non-zero when either failed.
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

verdict() {
  case $1 in
    0) echo "passed" ;;
    "$skipped") echo "skipped (mingw-w64 or Wine cannot be installed here)" ;;
    *) echo "FAILED (status $1)" ;;
  esac
}
echo "Linux build and tests: $(verdict "$linux")"
echo "Windows build and tests under Wine: $(verdict "$windows")"
((linux == 0 && (windows == 0 || windows == skipped)))
