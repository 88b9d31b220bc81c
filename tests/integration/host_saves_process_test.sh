#!/usr/bin/env bash
# A headless dedicated server bound to every address keeps what its players
# did: a scripted client walks and the server is stopped with SIGTERM, another
# walks and falls silent until the server times it out; each player file then
# holds the last position the server reported. A real client that connects to
# 127.0.0.2 (not the address the kernel would answer from) joins.
set -u
GAME=$(realpath "${1:?usage: host_saves_process_test.sh path/to/game}")
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/game_processes.sh"
start_game_processes
fail() {
  echo "FAIL: $*"
  for f in "$WORK"/*.log "$WORK"/*/error.log; do [[ -f "$f" ]] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}

for who in host cid; do make_game_folder "$who"; done
cd "$WORK"
# Bytes 41-57 of a player file: cell, layer, offsets and angle.
position() { od -An -tx1 -j41 -N17 "$1" | tr -d ' \n'; }
start_server() {
  SERVER_PORT=$(free_udp_port)
  "$WORK/host/game" -headless -dedicated -map Save2 -localport "$SERVER_PORT" >>"$WORK/server.log" 2>&1 &
  SERVER=$!
  PIDS+=("$SERVER")
  sleep 1
}
START=$(position "$WORK/host/Players/Default.plr")

# 1. Stopped with SIGTERM while a player is in the game.
start_server
python3 "$HERE/walking_client.py" 127.0.0.1 "$SERVER_PORT" Walker w 3 answer >"$WORK/walker.log" 2>&1 &
WALKER=$!
PIDS+=("$WALKER")
for _ in $(seq 1 100); do
  [[ -s "$WORK/walker.log" ]] && break
  sleep 0.2
done
REPORTED=$(head -n1 "$WORK/walker.log")
[[ "$REPORTED" =~ ^[0-9a-f]{34}$ ]] || fail "the walker did not walk: '$REPORTED'"
[[ "$REPORTED" != "$START" ]] || fail "the walker stayed where it started"
kill -TERM "$SERVER"
wait "$SERVER" || fail "the server ended with status $?"
wait "$WALKER" || fail "the walker did not hear the server close"
[[ "$(position "$WORK/host/Players/Walker.plr")" == "$REPORTED" ]] ||
  fail "Walker.plr holds $(position "$WORK/host/Players/Walker.plr"), the server reported $REPORTED"

# 2. A player that falls silent is timed out and saved; the server goes on.
start_server
REPORTED=$(python3 "$HERE/walking_client.py" 127.0.0.1 "$SERVER_PORT" Quiet q 2 silent 2>>"$WORK/quiet.log")
[[ "$REPORTED" =~ ^[0-9a-f]{34}$ ]] || fail "the quiet walker did not walk: '$REPORTED'"
saved=""
for _ in $(seq 1 60); do
  saved=$(position "$WORK/host/Players/Quiet.plr")
  [[ "$saved" == "$REPORTED" ]] && break
  sleep 0.5
done
[[ "$saved" == "$REPORTED" ]] || fail "Quiet.plr holds '$saved' after the time-out, the server reported $REPORTED"
kill -0 "$SERVER" || fail "the server ended after the time-out"

# 3. A real client that writes to 127.0.0.2 hears the answers and joins.
"$WORK/cid/game" -headless -connect 127.0.0.2 "$SERVER_PORT" -user Cid -pwd c \
  -localport "$(free_udp_port)" -statedump "$WORK/cid.state" >"$WORK/cid.log" 2>&1 &
PIDS+=("$!")
joined=""
for _ in $(seq 1 60); do
  state=$(cat "$WORK/cid.state" 2>/dev/null)
  [[ -n "$state" && "$state" != none* ]] && { joined=yes; break; }
  sleep 0.5
done
[[ -n "$joined" ]] || fail "the client that wrote to 127.0.0.2 did not join"
kill -TERM "$SERVER"
wait "$SERVER" || fail "the server ended with status $?"
[[ -s "$WORK/host/Players/Cid.plr" ]] || fail "Cid.plr was not saved"

echo "PASS: saved at SIGTERM and at a time-out; a client writing to 127.0.0.2 joined"
