#!/usr/bin/env bash
# Fuzzes the parsers of outside input with libFuzzer:
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
# Builds the "fuzz" preset (clang 16, address and undefined-behaviour
# sanitizers) and runs TARGET, or every target one after another, for SECONDS
# each (default 60), starting from tests/fuzz/corpus/TARGET. New corpus
# entries go to build/fuzz/corpus/TARGET (merge the ones worth keeping into
# the committed corpus with -merge=1); crashes go to
# tests/fuzz/regressions/TARGET/, which the test command replays.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(memory_image session_info windows_1252 env_file controls_file local_api_body
  local_api_connection local_api_keyed session_status_reply http_answer iso8601_time http_url command_args
  recording_reader replay replay_structured stream recording_folder)

# The longest input worth trying: a little more than the largest seed.
max_len() {
  case $1 in
    memory_image | session_info | recording_reader | replay) echo 16384 ;;
    local_api_connection | local_api_keyed | http_answer) echo 8192 ;;
    iso8601_time) echo 64 ;;
    http_url) echo 1024 ;;
    *) echo 4096 ;;
  esac
}

install_toolchain() {
  scripts/install-deps.sh
  local missing=()
  for package in clang-16 libclang-rt-16-dev; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  ((${#missing[@]} == 0)) && return
  local sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

# The value of libFuzzer's final statistic `name`.
final_stat() {
  sed -n "s/^stat::$2: *//p" "$1" | tail -1
}

# "cov: N ft: M" from the last progress line.
coverage() {
  grep -o 'cov: [0-9]* ft: [0-9]*' "$1" | tail -1
}

# Runs one target; prints its summary line and fails when it found a crash.
run_target() {
  local name=$1 seconds=$2
  local binary=build/fuzz/tests/fuzz/fuzz_$name
  local scratch=build/fuzz/corpus/$name log=build/fuzz/logs/$name.log
  local crashes=tests/fuzz/regressions/$name
  mkdir -p "$scratch" "$crashes" "$(dirname "$log")"
  local status=0
  nice -n 10 "$binary" "$scratch" "tests/fuzz/corpus/$name" \
    -max_len="$(max_len "$name")" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" \
    >"$log" 2>&1 || status=$?
  local found=""
  if ((status != 0)); then
    found=" CRASH: $(grep -o "Test unit written to .*" "$log" | tail -1 | sed 's/Test unit written to //')"
    found+=" (minimise with: $binary -minimize_crash=1 -runs=100000 FILE; log $log)"
  fi
  echo "$name: $(final_stat "$log" number_of_executed_units) executions," \
    "$(final_stat "$log" average_exec_per_sec) exec/s, $(coverage "$log")," \
    "$(find "$scratch" -type f | wc -l) files in $scratch${found}"
  return "$status"
}

main() {
  local target=${1:-all} seconds=${2:-60}
  local chosen=("${targets[@]}")
  if [[ $target != all ]]; then
    if [[ ! " ${targets[*]} " == *" $target "* ]]; then
      echo "unknown target $target; one of: ${targets[*]}" >&2
      exit 2
    fi
    chosen=("$target")
  fi
  install_toolchain
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  local failed=0
  for name in "${chosen[@]}"; do
    run_target "$name" "$seconds" || failed=1
  done
  return "$failed"
}

main "$@"
