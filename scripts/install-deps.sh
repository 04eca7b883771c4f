#!/usr/bin/env bash
# Installs what building and testing the daemon needs, from Debian's packages.
# Idempotent, and quick when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libboost1.81-dev libboost-url1.81-dev
  nlohmann-json3-dev libyaml-cpp-dev libfmt-dev libhowardhinnant-date-dev libzstd-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxtst-dev xvfb x11-utils xdotool
  curl python3
  # The API description's schema test and the sample overlay's browser test.
  python3-jsonschema python3-yaml python3-websockets chromium chromium-driver
  # A real Prometheus scrapes the daemon in the tests; promtool checks scrapes and alert rules.
  prometheus
  # The vanished-client bench drops a client's packets between network namespaces.
  nftables iproute2
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
