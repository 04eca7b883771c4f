#!/usr/bin/env bash
# Builds the daemon and runs it. Extra arguments go to the daemon.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target quorvant-daemon
exec build/release/src/quorvant-daemon "$@"
