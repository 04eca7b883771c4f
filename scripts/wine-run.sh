#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in the Wine prefix of the
# Windows build (CTest calls it for every test program of the windows preset).
set -euo pipefail

deps=${QUORVANT_WINDOWS_DEPS:-$HOME/.cache/quorvant-windows}
export WINEPREFIX=${WINEPREFIX:-$deps/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

wine=$(command -v wine64 || true)
if [[ -z $wine && -x /usr/lib/wine/wine64 ]]; then wine=/usr/lib/wine/wine64; fi
if [[ -z $wine ]]; then
  echo "wine-run.sh: wine64 is not installed (scripts/install-windows-deps.sh)" >&2
  exit 127
fi
exec "$wine" "$@"
