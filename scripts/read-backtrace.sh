#!/usr/bin/env bash
# Turns a supervised daemon's backtrace file (~/.quorvant/dumps/backtrace-*.txt
# on Linux) into function names with addr2line (Debian's binutils).
#   scripts/read-backtrace.sh BACKTRACE [PROGRAM]
# PROGRAM defaults to the program the file names; it must be the very build
# that wrote the file (its build id is checked). The program keeps its symbol
# table, so names come out without debug information; file and line need a
# build with -g.
set -euo pipefail

if (($# < 1 || $# > 2)); then
  echo "usage: $0 BACKTRACE [PROGRAM]" >&2
  exit 2
fi
file=$1
field() { sed -n "s/^$1 //p" "$file" | head -n 1; }
program=${2:-$(field program)}
if [[ ! -f $program ]]; then
  echo "$0: the program $program is not here; give it as the second argument" >&2
  exit 1
fi
want=$(field 'build id')
have=$(readelf -n "$program" 2>/dev/null | sed -n 's/.*Build ID: //p' | head -n 1)
if [[ -n $want && $want != "$have" ]]; then
  echo "$0: warning: $program has build id ${have:-none}, the backtrace ${want}: names may be wrong" >&2
fi
load=$(field 'load address')

# One address: its function (and place, with debug information). Return
# addresses point after their call, so one byte back names the call's line.
resolve() {
  local address=$1 back=$2 offset where
  offset=$((address - load - back))
  where=$(addr2line -e "$program" -f -C -i -p "$(printf '0x%x' "$offset")" 2>/dev/null || true)
  if ((offset < 0)) || [[ -z $where || $where == '?? ??:0' || $where == '??'* ]]; then
    where="(outside the program: a shared library or the kernel's signal return)"
  fi
  printf '%s  %s\n' "$address" "$where"
}

sed -n '/^return addresses$/q;p' "$file" | grep -v '^instruction address'
echo "faulting instruction:"
resolve "$(field 'instruction address')" 0
echo "return addresses (the handler first, then the interrupted code and its callers):"
pc=$(field 'instruction address')
sed -n '/^return addresses$/,$p' "$file" | tail -n +2 | while read -r address; do
  [[ $address == 0x* ]] || continue
  # The interrupted code's frame holds the faulting instruction itself.
  if [[ $address == "$pc" ]]; then resolve "$address" 0; else resolve "$address" 1; fi
done
