#!/usr/bin/env bash
# Builds everything and runs every test (unit, integration, end-to-end).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
ctest --preset release -j2
