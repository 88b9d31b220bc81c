#!/usr/bin/env bash
# Multiplayer between real processes: a headless dedicated server and two
# headless clients on loopback join, the server counts them in its status
# answer, and stopping the server tells both clients.
set -u
GAME=$(realpath "${1:?usage: multiplayer_process_test.sh path/to/game}")
source "$(dirname "$0")/game_processes.sh"
start_game_processes
fail() {
  echo "FAIL: $*"
  for f in "$WORK"/*.log; do echo "--- $f"; cat "$f"; done
  exit 1
}

for who in game ann bob; do make_game_folder "$who"; done
cd "$WORK"
SERVER_PORT=$(free_udp_port)

"$WORK/game/game" -headless -dedicated -map Save2 -localport "$SERVER_PORT" >"$WORK/server.log" 2>&1 &
SERVER=$!
PIDS+=("$SERVER")
sleep 1

"$WORK/ann/game" -headless -connect 127.0.0.1 "$SERVER_PORT" -user Ann -pwd a -localport "$(free_udp_port)" >"$WORK/ann.log" 2>&1 &
ANN=$!
PIDS+=("$ANN")
"$WORK/bob/game" -headless -connect 127.0.0.1 "$SERVER_PORT" -user Bob -pwd b -localport "$(free_udp_port)" >"$WORK/bob.log" 2>&1 &
BOB=$!
PIDS+=("$BOB")

# Ask the server for its status until both players count (SERVER_QUERY 255,
# SERVER_INFO 254 with the player count in bytes 1-2).
players=""
for _ in $(seq 1 60); do
  exec 3<>"/dev/udp/127.0.0.1/$SERVER_PORT"
  printf '\xff' >&3
  reply=$(timeout 1 head -c 5 <&3 | od -An -tu1 | tr -s ' ')
  exec 3>&-
  set -- $reply
  if [[ "${1:-}" == 254 ]]; then
    players=$(( ${2:-0} + 256 * ${3:-0} ))
    [[ "$players" -ge 2 ]] && break
  fi
  sleep 0.5
done
[[ "$players" == 2 ]] || fail "server counts '$players' players, expected 2"

# Both accounts are made from the template as the join queue lets each in;
# each arrival shows in the server's chat log, and once both joins are done
# each client has seen the later arrival too.
has() { grep -q "$2" "$WORK/$1/Chatlog.txt" 2>/dev/null; }
joined() {
  [[ -s "$WORK/game/Players/Ann.plr" && -s "$WORK/game/Players/Bob.plr" ]] &&
    has game "Ann connected." && has game "Bob connected." &&
    { has ann "Bob connected." || has bob "Ann connected."; } &&
    has ann "Ann connected." && has bob "Bob connected."
}
for _ in $(seq 1 60); do
  joined && break
  sleep 0.5
done
joined || fail "the two players did not both join"

kill -TERM "$SERVER"
wait "$SERVER"
status=$?
[[ $status -eq 0 ]] || fail "server ended with status $status"
# Each client shows the notice in its chat, which its chat log keeps.
told() { grep -q "Server closed... disconnected." "$WORK/$1/Chatlog.txt" 2>/dev/null; }
for _ in $(seq 1 50); do
  told ann && told bob && break
  sleep 0.2
done
told ann || fail "Ann was not told the server closed"
told bob || fail "Bob was not told the server closed"

echo "PASS: two clients joined, the server counted 2 players, and both heard it close"
