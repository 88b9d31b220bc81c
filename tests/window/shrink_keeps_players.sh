#!/usr/bin/env bash
# A listen server in a window on a private X server, a client on loopback
# whose player stands in the strip the editor's shrink drops, and the host
# standing there too. Page Down in the editor shrinks the map; both players
# must move to the new border, and when the client leaves, its account file
# must still hold a whole player at the border, not an empty file.
set -u
GAME=${1:?usage: shrink_keeps_players.sh path/to/game}
BIN=$(dirname "$GAME")

for tool in Xvfb xdotool od; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

WORK=$(mktemp -d)
XVFB_PID=""
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$WORK"/*.log; do echo "--- $f"; cat "$f"; done
  exit 1
}

# Each process reads and writes content beside itself: private copies.
for who in host ann; do
  mkdir -p "$WORK/$who"
  cp -l "$GAME" "$WORK/$who/game" 2>/dev/null || cp "$GAME" "$WORK/$who/game"
  for item in GFX SFX Maps Players Keysettings.ini; do cp -r "$BIN/$item" "$WORK/$who/"; done
done

# Little-endian 16-bit cell fields of a player record: CellX at byte 41,
# CellY at byte 43.
put_cell() {  # file x y
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($2 & 255)) $(($2 >> 8)) $(($3 & 255)) $(($3 >> 8)))" |
    dd of="$1" bs=1 seek=41 conv=notrunc status=none
}
word_at() {  # file offset
  od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '
}

# Save2 is 96 x 96; Page Down drops the last 10 columns and rows. New
# accounts are made from the template, so Ann starts in the strip; so does
# the host's own player.
PLAYERS="$WORK/host/Players"
put_cell "$PLAYERS/Default.plr" 90 50
cp "$PLAYERS/Default.plr" "$PLAYERS/Host.plr"
put_cell "$PLAYERS/Host.plr" 91 40

source "$(dirname "$0")/xvfb.sh"
start_private_xvfb "$WORK" 1024x768x24

port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null || echo $((20000 + RANDOM % 20000)); }
SERVER_PORT=$(port)
STATE="$WORK/state.txt"
cd "$WORK/host"
"$WORK/host/game" -window -nosound -server -map Save2 -user Host -localport "$SERVER_PORT" \
  -statedump "$STATE" >"$WORK/host.log" 2>&1 &
HOST=$!
PIDS+=("$HOST")

WID=""
for _ in $(seq 1 200); do
  WID=$(xdotool search --name '^Brassmoor$' 2>/dev/null | head -n1)
  [[ -n "$WID" ]] && break
  kill -0 "$HOST" 2>/dev/null || fail "the host ended before showing its window"
  sleep 0.1
done
[[ -n "$WID" ]] || fail "no window named Brassmoor"

cd "$WORK/ann"
"$WORK/ann/game" -headless -connect 127.0.0.1 "$SERVER_PORT" -user Ann -pwd a \
  -localport "$(port)" >"$WORK/ann.log" 2>&1 &
ANN=$!
PIDS+=("$ANN")

ACCOUNT="$PLAYERS/Ann.plr"
joined() { [[ -s "$ACCOUNT" ]] && grep -q "Ann connected." "$WORK/ann/Chatlog.txt" 2>/dev/null; }
for _ in $(seq 1 60); do
  joined && break
  sleep 0.5
done
joined || fail "Ann did not join"
[[ $(word_at "$ACCOUNT" 41) == 90 ]] || fail "Ann's new account is not in the strip"

# The state dump: the local player's cell on the first line, then a line
# "player SLOT CELLX CELLY NAME" for every player the host knows.
host_cell() { [[ -s "$STATE" ]] && head -n1 "$STATE" | awk '{print $1, $2}'; }
ann_cell() { [[ -s "$STATE" ]] && awk '$1 == "player" && $5 == "Ann" {print $3, $4}' "$STATE"; }
# The dump is rewritten once a second: read it until it holds a position.
for _ in $(seq 1 30); do
  [[ "$(host_cell)" == "91 40" ]] && break
  sleep 0.2
done
[[ "$(host_cell)" == "91 40" ]] || fail "the host's player is at '$(host_cell)', not in the strip"

# F12 is bound to nothing: it ends the intro. F1 opens the editor, Page Down
# shrinks the map by ten cells a side.
xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
sleep 0.3
for key in F12 F1 Next; do
  xdotool key --clearmodifiers "$key"
  sleep 0.3
done

for _ in $(seq 1 30); do
  [[ "$(host_cell)" == "85 40" && "$(ann_cell)" == "85 50" ]] && break
  sleep 0.2
done
[[ "$(host_cell)" == "85 40" ]] || fail "the host's player is at '$(host_cell)' after the shrink, not 85 40"
[[ "$(ann_cell)" == "85 50" ]] || fail "the host has Ann at '$(ann_cell)' after the shrink, not 85 50"

# Ann leaves; the host saves her account.
BEFORE=$(stat -c %Y.%s "$ACCOUNT")
kill -TERM "$ANN"
wait "$ANN"
for _ in $(seq 1 50); do
  grep -q " disconnected\." "$WORK/host/Chatlog.txt" 2>/dev/null && break
  sleep 0.2
done
sleep 0.5
SIZE=$(stat -c %s "$ACCOUNT")
[[ $SIZE -eq 123 ]] || fail "Ann's account holds $SIZE bytes after she left (was $BEFORE)"
[[ $(word_at "$ACCOUNT" 0) == 1 ]] || fail "Ann's account no longer starts with the player class code"
X=$(word_at "$ACCOUNT" 41)
Y=$(word_at "$ACCOUNT" 43)
[[ "$X $Y" == "85 50" ]] || fail "Ann was saved at $X $Y, not at the new border 85 50"

xdotool key --clearmodifiers Escape
for _ in $(seq 1 100); do
  kill -0 "$HOST" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$HOST" 2>/dev/null && fail "the host still runs 10 s after Escape"
wait "$HOST"
status=$?
PIDS=()
[[ $status -eq 0 ]] || fail "the host ended with status $status"
echo "PASS: Page Down kept both players in the strip; Ann's account is a whole player at 85 50"
