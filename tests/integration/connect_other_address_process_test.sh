#!/usr/bin/env bash
# A host bound to all addresses answers from the address each peer wrote to:
# a client told "-connect 127.0.0.2" gets into the game, as one told a host
# name that maps to 127.0.1.1 would.
set -u
GAME=$(realpath "${1:?usage: connect_other_address_process_test.sh path/to/game}")
source "$(dirname "$0")/game_processes.sh"
start_game_processes
fail() {
  echo "FAIL: $*"
  cat "$WORK/state.txt" 2>/dev/null
  for f in "$WORK"/*.log; do echo "--- $f"; tail -n 20 "$f"; done
  exit 1
}

for who in server client; do make_game_folder "$who"; done
SERVER_PORT=$(free_udp_port)
(cd "$WORK/server" && exec ./game -headless -dedicated -map Save2 -localport "$SERVER_PORT") >"$WORK/server.log" 2>&1 &
PIDS+=($!)
sleep 1
(cd "$WORK/client" && exec ./game -headless -connect 127.0.0.2 "$SERVER_PORT" -user Ann -pwd a \
  -localport 0 -statedump "$WORK/state.txt") >"$WORK/client.log" 2>&1 &
CLIENT=$!
PIDS+=("$CLIENT")

for _ in $(seq 1 60); do
  grep -Eq '^player [0-9]+ [0-9]+ [0-9]+ Ann$' "$WORK/state.txt" 2>/dev/null && break
  kill -0 "$CLIENT" 2>/dev/null || fail "the client ended: $(cat "$WORK/client.log")"
  sleep 0.5
done
grep -Eq '^player [0-9]+ [0-9]+ [0-9]+ Ann$' "$WORK/state.txt" 2>/dev/null ||
  fail "the client did not join through 127.0.0.2 within 30 s"
head -n1 "$WORK/state.txt" | grep -q '^none$' && fail "the client has no player of its own"
echo "PASS: -connect 127.0.0.2 reached the host bound to all addresses"
