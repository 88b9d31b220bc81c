#!/usr/bin/env bash
# Timed program: a headless dedicated server on loopback and N real headless
# clients with default settings started together; reports when each client is
# in the game (its -statedump shows a position) counted from its start.
#
#   bash bench/join_clients.sh path/to/game [clients=1] [limit seconds=90] [limits]
#
# Every client comes from 127.0.0.1, standing in for players on addresses of
# their own, so the server runs with -nologinlimits. Give "limits" as the
# fourth word to keep the per-address limits on and see what a crowd behind
# one address gets: 4 may wait in the queue at once, later ones are refused
# with "Too many joins from this address" and end, and only 10 new accounts
# an hour are made.
set +u
GAME=${1:?usage: join_clients.sh path/to/game [clients] [limit] [limits]}
COUNT=${2:-1}
LIMIT=${3:-90}
LOGIN_LIMITS=-nologinlimits
LIMITS_STATE=off
if [[ "${4:-}" == limits ]]; then LOGIN_LIMITS=; LIMITS_STATE=on; fi
BIN=$(cd "$(dirname "$GAME")" && pwd)
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# One folder for the server, one shared by the clients (each has its own
# player name, state file and port; the shared logs are not looked at).
for who in host clients; do
  mkdir -p "$WORK/$who"
  ln "$BIN/game" "$WORK/$who/game" 2>/dev/null || cp "$BIN/game" "$WORK/$who/game"
  for item in GFX SFX Maps Players Keysettings.ini; do cp -r "$BIN/$item" "$WORK/$who/"; done
done
port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cd "$WORK"
SERVER_PORT=$(port)
"$WORK/host/game" -headless -dedicated -map Save2 -localport "$SERVER_PORT" $LOGIN_LIMITS >"$WORK/server.log" 2>&1 &
PIDS+=("$!")
sleep 1

now() { date +%s.%N; }
declare -A STARTED
for i in $(seq 1 "$COUNT"); do
  "$WORK/clients/game" -headless -connect 127.0.0.1 "$SERVER_PORT" -user "J$i" -pwd "p$i" \
    -localport "$(port)" -statedump "$WORK/state$i" >"$WORK/client$i.log" 2>&1 &
  PIDS+=("$!")
  STARTED[$i]=$(now)
done

declare -A IN
deadline=$(( $(date +%s) + LIMIT ))
declare -A ENDED
while (( ${#IN[@]} + ${#ENDED[@]} < COUNT )) && (( $(date +%s) < deadline )); do
  for i in $(seq 1 "$COUNT"); do
    [[ -n "${IN[$i]:-}" || -n "${ENDED[$i]:-}" ]] && continue
    # A refused client ends without getting in.
    if ! kill -0 "${PIDS[$i]}" 2>/dev/null; then ENDED[$i]=1; continue; fi
    state=$(cat "$WORK/state$i" 2>/dev/null)
    if [[ -n "$state" && "$state" != none* ]]; then IN[$i]=$(now); fi
  done
  sleep 0.05
done

times=()
for i in "${!IN[@]}"; do times+=("$(echo "${IN[$i]} - ${STARTED[$i]}" | bc)"); done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "clients in the game: ${#IN[@]} of $COUNT within ${LIMIT} s (login limits $LIMITS_STATE)"
if (( ${#ENDED[@]} > 0 )); then
  echo "clients that ended without getting in: ${#ENDED[@]}; their refusals:"
  for i in "${!ENDED[@]}"; do grep -ho "DENY_[A-Z]*: .*" "$WORK/client$i.log" | head -1; done | sort | uniq -c
fi
if (( ${#IN[@]} > 0 )); then
  echo "seconds from start to in the game: first $(echo "$sorted" | head -1), median $(echo "$sorted" | sed -n "$(( (${#IN[@]} + 1) / 2 ))p"), last $(echo "$sorted" | tail -1)"
  echo "(each -statedump is written once a second, so a time may be up to 1 s late)"
fi
(( ${#IN[@]} == COUNT ))
