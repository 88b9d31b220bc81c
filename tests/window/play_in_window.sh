#!/usr/bin/env bash
# Plays the real game in a window on a private X server: holding the forward
# key (real key events from xdotool) moves the local player, as the game's
# state dump shows, and Escape then ends the game with status 0.
set -u
GAME=${1:?usage: play_in_window.sh path/to/game}

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

WORK=$(mktemp -d)
XVFB_PID=""
GAME_PID=""
cleanup() {
  [[ -n "$GAME_PID" ]] && kill "$GAME_PID" 2>/dev/null
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$WORK/game.log"; exit 1; }

source "$(dirname "$0")/xvfb.sh"
start_private_xvfb "$WORK" 1024x768x24

cd "$WORK"
STATE="$WORK/state.txt"
"$GAME" -window -nosound -map Save2 -user Freshmeat -statedump "$STATE" >"$WORK/game.log" 2>&1 &
GAME_PID=$!

WID=""
for _ in $(seq 1 200); do
  WID=$(xdotool search --name '^Brassmoor$' 2>/dev/null | head -n1)
  [[ -n "$WID" ]] && break
  kill -0 "$GAME_PID" 2>/dev/null || fail "game ended before showing its window"
  sleep 0.1
done
[[ -n "$WID" ]] || fail "no window named Brassmoor"

# The dump is written once a second; wait for a position.
position() { [[ -s "$STATE" ]] && head -n1 "$STATE"; }
for _ in $(seq 1 100); do
  p=$(position)
  [[ -n "$p" && "$p" != none ]] && break
  sleep 0.2
done
BEFORE=$(position)
[[ -n "$BEFORE" && "$BEFORE" != none ]] || fail "no local player in the state dump ('$BEFORE')"

xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
sleep 0.3
# The first press only ends the intro (F12 is bound to nothing anyway).
xdotool key F12
sleep 0.3
xdotool keydown w
sleep 3
xdotool keyup w
sleep 2.5
AFTER=$(position)

# World position in pixels: cell * 32 + offset.
moved=$(awk -v a="$BEFORE" -v b="$AFTER" 'BEGIN {
  split(a, p); split(b, q);
  dx = (q[1] * 32 + q[3]) - (p[1] * 32 + p[3]);
  dy = (q[2] * 32 + q[4]) - (p[2] * 32 + p[4]);
  printf "%.1f", sqrt(dx * dx + dy * dy) }')
echo "player before: $BEFORE  after: $AFTER  moved: $moved px"
awk -v m="$moved" 'BEGIN { exit !(m > 20) }' || fail "holding the forward key moved the player only $moved px"

xdotool key Escape
expect_clean_exit "Escape"
echo "PASS: the forward key moved the player and Escape ended the game"
