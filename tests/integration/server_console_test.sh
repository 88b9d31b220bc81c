#!/usr/bin/env bash
# A headless dedicated server run by its console through a pipe, with a real
# client joined: status lists the client, say reaches it as a chat line from
# SERVER, kick saves its file and refuses it with "Kicked: ...", quit ends the
# server with status 0. The server's log lines reach standard output as they
# happen, stamped. A console whose input ends is no stop.
set -u
GAME=$(realpath "${1:?usage: server_console_test.sh path/to/game}")
source "$(dirname "$0")/game_processes.sh"
start_game_processes
# The console's pipe closes before the processes are stopped.
trap 'exec 4>&- 2>/dev/null; stop_game_processes' EXIT
[[ -n "${KEEP_WORK:-}" ]] && trap - EXIT
fail() {
  echo "FAIL: $*"
  for f in "$WORK"/*.out; do echo "--- $f"; cat "$f"; done
  exit 1
}

for who in server ann; do make_game_folder "$who"; done
SERVER_PORT=$(free_udp_port)
ANN_PORT=$(free_udp_port)

# The console: a named pipe held open for writing by this script.
mkfifo "$WORK/console"
"$WORK/server/game" -headless -dedicated -map Save2 -localport "$SERVER_PORT" \
  <"$WORK/console" >"$WORK/server.out" 2>"$WORK/server-stderr.out" &
SERVER=$!
PIDS+=("$SERVER")
exec 4>"$WORK/console"
say_to_console() { printf '%s\n' "$1" >&4; }

# Up once the console answers: the map is loaded and the port is open.
say_to_console status
await grep -q "^map Save2, up" "$WORK/server.out" || fail "the server did not answer status"

"$WORK/ann/game" -headless -connect 127.0.0.1 "$SERVER_PORT" -user Ann -pwd a \
  -localport "$ANN_PORT" >"$WORK/ann.out" 2>&1 &
ANN=$!
PIDS+=("$ANN")

STAMP='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \| '
await grep -qE "^${STAMP}SERVER: Ann connected\.$" "$WORK/server.out" ||
  fail "the arrival did not reach standard output"

# Joined once status lists Ann in a slot with the client's address.
listed() {
  say_to_console status
  sleep 0.3
  grep -qE "^  slot [0-9]+  Ann  127\.0\.0\.1:${ANN_PORT}  heard [0-9]+ s ago  [0-9]+ bytes in the last second$" \
    "$WORK/server.out"
}
await listed || fail "status does not list Ann"
grep -qE "^map Save2, up [0-9]+:[0-9]{2}:[0-9]{2}, 1 of 1024 players, 0 waiting$" "$WORK/server.out" ||
  fail "status does not give the map, uptime and counts"

say_to_console "say hello from the operator"
await grep -q "SERVER: hello from the operator" "$WORK/ann/Chatlog.txt" ||
  fail "say did not reach the client as chat"
grep -qE "^${STAMP}SERVER: hello from the operator$" "$WORK/server.out" ||
  fail "say is not in the server's log output"

say_to_console "bogus"
await grep -qx "Commands: status, say TEXT, kick NAME|SLOT \[REASON\], save, quit, help" \
  "$WORK/server.out" || fail "an unknown command is not answered with the commands"

# The kick writes the player's file again: take it away first.
rm -f "$WORK/server/Players/Ann.plr"
say_to_console "kick ann cheating"
await grep -q "DENY_JOIN: Kicked: cheating" "$WORK/ann.out" || fail "the client was not told it was kicked"
await test -s "$WORK/server/Players/Ann.plr" || fail "the kick did not save Ann's file"
await grep -qE "^${STAMP}SERVER: Ann disconnected\.$" "$WORK/server.out" ||
  fail "the removal did not reach standard output"
await bash -c "! kill -0 $ANN 2>/dev/null" || fail "the kicked client did not stop"

say_to_console quit
await bash -c "! kill -0 $SERVER 2>/dev/null" || fail "quit did not stop the server"
wait "$SERVER"
status=$?
[[ $status -eq 0 ]] || fail "quit ended the server with status $status"
exec 4>&-

# A console whose input ends at once: the answer comes, the server stays.
SERVER_PORT=$(free_udp_port)
printf 'status\n' | "$WORK/server/game" -headless -dedicated -map Save2 \
  -localport "$SERVER_PORT" >"$WORK/server2.out" 2>&1 &
SERVER2=$!
PIDS+=("$SERVER2")
await grep -q "^map Save2, up" "$WORK/server2.out" || fail "the piped status was not answered"
sleep 1
kill -0 "$SERVER2" 2>/dev/null || fail "the end of the console's input stopped the server"
kill -TERM "$SERVER2"
wait "$SERVER2"
status=$?
[[ $status -eq 0 ]] || fail "SIGTERM ended the second server with status $status"

echo "PASS: status, say, kick and quit through the console; log lines on standard output"
