#!/usr/bin/env bash
# Logs that cannot be written never end the game: a headless dedicated
# server and a client whose Chatlog.txt and netlog.txt cannot be opened
# (folders stand in their place, which even root cannot write) play on
# through the join and its chat lines, and each reports the lost logs once
# in its error.log.
set -u
GAME=$(realpath "${1:?usage: unwritable_logs_test.sh path/to/game}")
source "$(dirname "$0")/game_processes.sh"
start_game_processes
fail() {
  echo "FAIL: $*"
  for f in "$WORK"/*.out "$WORK"/*/error.log; do echo "--- $f"; cat "$f"; done
  exit 1
}

for who in server ann; do
  make_game_folder "$who"
  mkdir "$WORK/$who/Chatlog.txt" "$WORK/$who/netlog.txt"
done

SERVER_PORT=$(free_udp_port)
"$WORK/server/game" -headless -dedicated -netlog -map Save2 -localport "$SERVER_PORT" \
  >"$WORK/server.out" 2>&1 &
SERVER=$!
PIDS+=("$SERVER")
await server_answers "$SERVER_PORT"
"$WORK/ann/game" -headless -netlog -connect 127.0.0.1 "$SERVER_PORT" -user Ann -pwd a \
  -localport "$(free_udp_port)" >"$WORK/ann.out" 2>&1 &
ANN=$!
PIDS+=("$ANN")

# The join makes the "Ann connected." chat line on both sides, and a
# stream of datagrams for the net logs.
reported() { [[ "$(grep -cs "$2" "$WORK/$1/error.log")" == 1 ]]; }
all_reported() {
  reported server Chatlog.txt && reported server netlog.txt &&
    reported ann Chatlog.txt && reported ann netlog.txt
}
for _ in $(seq 1 120); do
  all_reported && break
  sleep 0.5
done
all_reported || fail "the lost logs were not each reported once"
[[ -s "$WORK/server/Players/Ann.plr" ]] || fail "Ann did not get an account"
# Play goes on: more chat and datagrams, and still one report each.
sleep 2
kill -0 "$SERVER" 2>/dev/null || fail "the server ended"
kill -0 "$ANN" 2>/dev/null || fail "the client ended"
all_reported || fail "a lost log was reported more than once"

kill -TERM "$SERVER"
wait "$SERVER"
status=$?
[[ $status -eq 0 ]] || fail "server ended with status $status"
echo "PASS: server and client played on with unwritable logs and reported each once"
