#!/usr/bin/env bash
# Joining over a lossy link: a relay that drops 5 % of the datagrams each way
# stands between a headless dedicated server and ten headless clients. Every
# client must get into the game and see every other player (its -statedump
# lists them all). Prints how long that took.
set -u
GAME=$(realpath "${1:?usage: lossy_join_process_test.sh path/to/game path/to/lossy_relay}")
RELAY=$(realpath "${2:?usage: lossy_join_process_test.sh path/to/game path/to/lossy_relay}")
CLIENTS=${CLIENTS:-10}
LIMIT=${LIMIT:-240}  # seconds
source "$(dirname "$0")/game_processes.sh"
start_game_processes
fail() {
  echo "FAIL: $*"
  for f in "$WORK"/*/state.txt; do echo "--- $f"; cat "$f"; done
  for f in "$WORK"/*.log; do echo "--- $f"; tail -n 20 "$f"; done
  exit 1
}

for who in server $(seq 1 "$CLIENTS"); do make_game_folder "$who"; done
cd "$WORK"
SERVER_PORT=$(free_udp_port)
RELAY_PORT=$(free_udp_port)

# Every client reaches the server from the relay's one address.
(cd "$WORK/server" && exec ./game -headless -dedicated -map Save2 -localport "$SERVER_PORT" -nologinlimits) >"$WORK/server.log" 2>&1 &
PIDS+=($!)
"$RELAY" "$RELAY_PORT" "$SERVER_PORT" 5 "${SEED:-14}" >"$WORK/relay.log" 2>&1 &
RELAY_PID=$!
PIDS+=("$RELAY_PID")
sleep 1

kill -0 "$RELAY_PID" 2>/dev/null || fail "the relay did not start"
start=$(date +%s.%N)
CLIENT_PIDS=()
for i in $(seq 1 "$CLIENTS"); do
  (cd "$WORK/$i" && exec ./game -headless -connect 127.0.0.1 "$RELAY_PORT" -user "P$i" -pwd "p$i" \
    -localport 0 -statedump "$WORK/$i/state.txt") >"$WORK/client$i.log" 2>&1 &
  PIDS+=($!)
  CLIENT_PIDS+=($!)
done

# Every client lists every player, itself included, as "player SLOT X Y NAME".
sees_everyone() {
  local file=$1 i
  [[ -s "$file" ]] || return 1
  for i in $(seq 1 "$CLIENTS"); do
    grep -Eq "^player [0-9]+ [0-9]+ [0-9]+ P$i\$" "$file" || return 1
  done
}
all_see_everyone() {
  local i
  for i in $(seq 1 "$CLIENTS"); do sees_everyone "$WORK/$i/state.txt" || return 1; done
}
done_at=""
deadline=$(( $(date +%s) + LIMIT ))
while (( $(date +%s) < deadline )); do
  if all_see_everyone; then
    done_at=$(date +%s.%N)
    break
  fi
  for i in $(seq 1 "$CLIENTS"); do
    kill -0 "${CLIENT_PIDS[$((i - 1))]}" 2>/dev/null || fail "client $i ended: $(cat "$WORK/client$i.log")"
  done
  sleep 0.5
done
[[ -n "$done_at" ]] || fail "not every client saw every player within $LIMIT s"
elapsed=$(awk -v a="$start" -v b="$done_at" 'BEGIN { printf "%.1f", b - a }')

kill -TERM "$RELAY_PID"
wait "$RELAY_PID" 2>/dev/null
echo "PASS: $CLIENTS clients joined through a relay losing 5 % each way and each saw all $CLIENTS players after $elapsed s"
cat "$WORK/relay.log"
