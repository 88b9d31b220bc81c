#!/usr/bin/env bash
# A refused client shows its refusal above the game: a full-screen client on
# a private X server asks a headless server to log in as "Default", which is
# refused; the box must be the one visible window of the game, and
# dismissing it ends the game.
set -u
GAME=$(realpath "${1:?usage: refusal_box_above_game.sh path/to/game}")

source "$(dirname "$0")/xvfb.sh"
skip_without Xvfb xdotool xwininfo

WORK=$(mktemp -d)
XVFB_PID=""
SERVER_PID=""
GAME_PID=""
cleanup() {
  [[ -n "$GAME_PID" ]] && kill "$GAME_PID" 2>/dev/null
  [[ -n "$SERVER_PID" ]] && kill "$SERVER_PID" 2>/dev/null
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$WORK/game.log"; exit 1; }

start_private_xvfb "$WORK" 1280x1024x24
cd "$WORK"

PORT=$((20000 + RANDOM % 20000))
"$GAME" -headless -dedicated -localport "$PORT" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
sleep 1
SDL_AUDIODRIVER=dummy "$GAME" -nosound -connect 127.0.0.1 "$PORT" -user Default -pwd x \
  >"$WORK/game.log" 2>&1 &
GAME_PID=$!

# The visible windows named like the game, as "id width height" lines.
visible() {
  local id info
  for id in $(xdotool search --onlyvisible --name '^Brassmoor$' 2>/dev/null); do
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    echo "$id $(awk '/Width:/ {print $2}' <<<"$info") $(awk '/Height:/ {print $2}' <<<"$info")"
  done
}
BOX=""
# Generous limits: under the sanitizers on a loaded machine the start alone
# can take many seconds.
for _ in $(seq 1 400); do
  grep -q "DENY_LOGIN" "$WORK/game.log" && sleep 0.5 && break
  kill -0 "$GAME_PID" 2>/dev/null || fail "game ended before the refusal"
  sleep 0.1
done
grep -q "DENY_LOGIN: Illegal Username: Default" "$WORK/game.log" || fail "no refusal"
for _ in $(seq 1 100); do
  WINDOWS=$(visible)
  [[ -n "$WINDOWS" ]] && break
  sleep 0.1
done
[[ $(wc -l <<<"$WINDOWS") -eq 1 ]] || fail "the refusal shares the screen with the game: $WINDOWS"
read -r BOX WIDTH HEIGHT <<<"$WINDOWS"
[[ "$WIDTH" -lt 1024 && "$HEIGHT" -lt 768 ]] || fail "the visible window is the game's ($WIDTH x $HEIGHT)"

# Return presses the box's only button; the game then ends.
xdotool windowfocus "$BOX" 2>/dev/null
xdotool key --window "$BOX" Return 2>/dev/null
expect_clean_exit "the box was dismissed"
echo "PASS: the refusal box was the one visible window, and dismissing it ended the game"
