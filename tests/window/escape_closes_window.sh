#!/usr/bin/env bash
# Starts the real game in a window on a private X server, checks the window is
# a borderless 1024 x 768 "Brassmoor", presses Escape and expects a clean exit.
set -u
GAME=${1:?usage: escape_closes_window.sh path/to/game}

for tool in Xvfb xdotool xwininfo xprop; do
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

source "$(dirname "$0")/xvfb.sh"
start_private_xvfb "$WORK" 1280x1024x24

# A window manager would have made the Motif hints atom; SDL only uses the
# atom when it exists, so make it the way a window manager's start would.
xprop -root -f _MOTIF_WM_HINTS 32c -set _MOTIF_WM_HINTS 0

cd "$WORK"
SDL_AUDIODRIVER=dummy "$GAME" -window -nosound >"$WORK/game.log" 2>&1 &
GAME_PID=$!

WID=""
for _ in $(seq 1 200); do
  WID=$(xdotool search --name '^Brassmoor$' 2>/dev/null | head -n1)
  [[ -n "$WID" ]] && break
  if ! kill -0 "$GAME_PID" 2>/dev/null; then
    echo "FAIL: game ended before showing its window"; cat "$WORK/game.log"; exit 1
  fi
  sleep 0.1
done
if [[ -z "$WID" ]]; then
  echo "FAIL: no window named Brassmoor"; cat "$WORK/game.log"; exit 1
fi

INFO=$(xwininfo -id "$WID")
WIDTH=$(awk '/Width:/ {print $2}' <<<"$INFO")
HEIGHT=$(awk '/Height:/ {print $2}' <<<"$INFO")
if [[ "$WIDTH" != 1024 || "$HEIGHT" != 768 ]]; then
  echo "FAIL: window is ${WIDTH}x${HEIGHT}, expected 1024x768"; exit 1
fi

# Borderless: the Motif hints ask for no decorations (third field 0).
HINTS=$(xprop -id "$WID" _MOTIF_WM_HINTS)
if ! grep -Eq '_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x[0-9a-f]+, 0x[0-9a-f]+, 0x0' <<<"$HINTS"; then
  echo "FAIL: window asks for decorations: $HINTS"; exit 1
fi

xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
sleep 0.3
xdotool key --clearmodifiers Escape

for _ in $(seq 1 100); do
  kill -0 "$GAME_PID" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$GAME_PID" 2>/dev/null; then
  echo "FAIL: game still running 10 s after Escape"; cat "$WORK/game.log"; exit 1
fi
wait "$GAME_PID"
STATUS=$?
GAME_PID=""
if [[ $STATUS -ne 0 ]]; then
  echo "FAIL: game exited with status $STATUS"; cat "$WORK/game.log"; exit 1
fi
echo "PASS: borderless 1024x768 window, Escape ended the game with status 0"
