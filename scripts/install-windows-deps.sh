#!/usr/bin/env bash
# Installs what the Windows cross build and its tests under Wine need, from
# Debian's packages: the mingw-w64 compiler, Wine, wixl (which builds the
# installer), and the deb-src entries that `apt-get source` needs for the
# libraries built from source.
# Idempotent, and quick when everything is there already. Exits 1 when the
# packages cannot be installed.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine64 xvfb xauth
  wixl
  googletest dpkg-dev
  cmake ninja-build
  libboost1.81-dev libboost-url1.81-dev
  nlohmann-json3-dev libfmt-dev libhowardhinnant-date-dev
)

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

# `apt-get source` needs deb-src entries: add a twin of each deb822 source
# file of the machine, with the same archives and suites.
add_source_entries() {
  local twin=/etc/apt/sources.list.d/quorvant-deb-src.sources
  [[ -e $twin ]] && return 1
  local found=0 file
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -e $file && $file != "$twin" ]] || continue
    grep -q '^Types:.*deb-src' "$file" && return 1  # the machine has them already
    grep -q 'debian' "$file" || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$file" | $sudo tee -a "$twin" >/dev/null
    echo | $sudo tee -a "$twin" >/dev/null
    found=1
  done
  ((found == 1))
}

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

updated=0
if add_source_entries; then
  echo "Added deb-src entries beside the machine's deb entries"
  $sudo apt-get update -qq
  updated=1
fi

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  ((updated == 1)) || $sudo apt-get update -qq
  # Wine's recommendations (32-bit Wine, fonts, sound) are not needed to run
  # 64-bit console and window test programs.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
