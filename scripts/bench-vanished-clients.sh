#!/usr/bin/env bash
# How long a stream's slot stays held once its client is gone: the server
# (bench_stream_server: the full-grid race, default limits) runs in one
# network namespace, 8 clients (one address's streams) in another, joined by
# a veth pair with addresses that exist only inside the two namespaces. Per
# kind (SSE or WebSocket, five scalars or the whole document) the clients
# stream, then either vanish (nftables in their namespace drops every packet,
# as when a phone leaves the Wi-Fi: no FIN, no RST) or stay but stop reading
# (SIGUSR1: their system still acknowledges), and the server's established
# connections are counted until none is left. Prints, per kind, when the
# first and the last slot came free. Needs root, ip (iproute2), nft
# (nftables), ss, python3; builds nothing: run after the release build.
#   scripts/bench-vanished-clients.sh [KIND...]
# Kinds: sse-small sse-whole ws-small ws-whole (dropped), sse-small-unread
# sse-whole-unread ws-small-unread (stopped reading); default all. QUORVANT_VANISH_WAIT: most
# seconds to wait per kind (default 300).
set -euo pipefail
cd "$(dirname "$0")/.."

server_binary=${QUORVANT_STREAM_SERVER:-build/release/bench/bench_stream_server}
wait_most=${QUORVANT_VANISH_WAIT:-300}
clients=8
port=3009
kinds=("$@")
((${#kinds[@]})) || kinds=(sse-small sse-whole ws-small ws-whole sse-small-unread sse-whole-unread
  ws-small-unread)
small="/stream?fields=raw_telemetry.Speed,raw_telemetry.Gear,raw_telemetry.Lap,raw_telemetry.RPM,time_remaining_sec"

for tool in ip nft python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 2; }
done
[[ -x $server_binary ]] || { echo "no $server_binary: build the release preset first" >&2; exit 2; }

srv=qv-vanish-srv-$$
cli=qv-vanish-cli-$$
server_address=10.231.0.1
client_pids=()
server_pid=""

cleanup() {
  local pid
  for pid in "${client_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  ip netns del "$cli" 2>/dev/null || true
  ip netns del "$srv" 2>/dev/null || true
}
trap cleanup EXIT

ip netns add "$srv"
ip netns add "$cli"
ip link add qvv-s$$ netns "$srv" type veth peer name qvv-c$$ netns "$cli"
ip -n "$srv" addr add "$server_address/30" dev "qvv-s$$"
ip -n "$cli" addr add 10.231.0.2/30 dev "qvv-c$$"
ip -n "$srv" link set lo up
ip -n "$cli" link set lo up
ip -n "$srv" link set "qvv-s$$" up
ip -n "$cli" link set "qvv-c$$" up

ip netns exec "$srv" "$server_binary" "$port" >/dev/null 2>&1 &
server_pid=$!
sleep 1

established() {
  ip netns exec "$srv" ss -Htn state established "( sport = :$port )" | wc -l
}

now_ms() { date +%s%3N; }
seconds() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

run_kind() {
  local kind=$1 transport target how
  case $kind in
    sse-*) transport=sse ;;
    ws-*) transport=ws ;;
  esac
  case $kind in
    *-small*) target=$small ;;
    *) target=/stream ;;
  esac
  case $kind in
    *-unread) how=unread ;;
    *) how=drop ;;
  esac
  client_pids=()
  local ready_file
  ready_file=$(mktemp)
  for ((i = 0; i < clients; ++i)); do
    ip netns exec "$cli" python3 scripts/vanishing-client.py "$server_address" "$port" \
      "$transport" "$target" >>"$ready_file" 2>/dev/null &
    client_pids+=($!)
  done
  local start
  start=$(now_ms)
  until [[ $(grep -c ready "$ready_file") -eq $clients && $(established) -eq $clients ]]; do
    if (($(now_ms) - start > 20000)); then
      echo "$kind: the clients did not all stream ($(established) open)" >&2
      return 1
    fi
    sleep 0.1
  done
  rm -f "$ready_file"
  sleep 3  # streaming for a while, as an overlay would be
  if [[ $how == drop ]]; then
    ip netns exec "$cli" nft -f - <<'RULES'
table inet vanish {
  chain in { type filter hook input priority 0; policy drop; }
  chain out { type filter hook output priority 0; policy drop; }
}
RULES
  else
    kill -USR1 "${client_pids[@]}"
  fi
  local gone first="" last="" open
  gone=$(now_ms)
  while :; do
    open=$(established)
    local elapsed=$(($(now_ms) - gone))
    if [[ -z $first && $open -lt $clients ]]; then first=$(seconds "$elapsed"); fi
    if ((open == 0)); then last=$(seconds "$elapsed"); break; fi
    if ((elapsed > wait_most * 1000)); then break; fi
    sleep 0.1
  done
  printf '%-18s %-6s first slot free after %7s s, all %d after %7s s\n' "$kind" "$how" \
    "${first:-never}" "$clients" "${last:-never (still $open)}"
  if [[ $how == drop ]]; then ip netns exec "$cli" nft delete table inet vanish; fi
  local pid
  for pid in "${client_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait "${client_pids[@]}" 2>/dev/null || true
  client_pids=()
  sleep 1
}

echo "$(date -u +%FT%TZ) $(uname -r), $clients clients a kind, server $server_binary"
for kind in "${kinds[@]}"; do run_kind "$kind"; done
