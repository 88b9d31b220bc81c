#!/usr/bin/env bash
# Timed program: a chat flood through a headless dedicated server on loopback
# with a drawing peer (a real game client in a window on a private X server).
# Two runs of the same length: a quiet one, then one in which a protocol
# client sends 40 texts of 32,000 bytes at once and 40 a second after that.
# Reports the drawing peer's frame and step times (from its -steptimes file)
# for both runs, and how much the server's and the peer's Chatlog.txt grew
# during the flood.
#
#   bash bench/chat_flood.sh path/to/game [seconds=20]
set -u
GAME=$(cd "$(dirname "${1:?usage: chat_flood.sh path/to/game [seconds]}")" && pwd)/$(basename "$1")
SECONDS_EACH=${2:-20}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
PIDS=()
XVFB_PID=""
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

source "$HERE/../tests/window/xvfb.sh"
skip_without Xvfb xdotool python3
start_private_xvfb "$WORK" 1024x768x24

port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
SERVER_PORT=$(port)
mkdir -p "$WORK/host" "$WORK/peer"
"$GAME" -headless -dedicated -map Save2 -localport "$SERVER_PORT" -home "$WORK/host" \
  >"$WORK/host.out" 2>&1 &
PIDS+=($!)
sleep 1

# One run of the drawing peer; $1 names it, $2 is "flood" or "quiet".
run() {
  local name=$1 mode=$2 peer wid=""
  "$GAME" -window -novsync -nosound -connect 127.0.0.1 "$SERVER_PORT" -user "Peer$name" -pwd p \
    -home "$WORK/peer" -steptimes "$WORK/$name.times" -statedump "$WORK/$name.state" \
    >"$WORK/$name.out" 2>&1 &
  peer=$!
  PIDS+=("$peer")
  for _ in $(seq 1 200); do
    wid=$(xdotool search --pid "$peer" 2>/dev/null | head -n1)
    [[ -n "$wid" ]] && break
    sleep 0.1
  done
  [[ -n "$wid" ]] || { echo "the peer showed no window"; cat "$WORK/$name.out"; exit 1; }
  # In the game (its dump shows a position), past the intro.
  for _ in $(seq 1 300); do
    [[ -s "$WORK/$name.state" && "$(head -n1 "$WORK/$name.state")" != none ]] && break
    sleep 0.1
  done
  xdotool key --window "$wid" F12
  sleep 1
  local hostLog=$WORK/host/logs/Chatlog.txt peerLog=$WORK/peer/logs/Chatlog.txt
  [[ -f "$hostLog" ]] || hostLog=$(find "$WORK/host" -name Chatlog.txt | head -n1)
  [[ -f "$peerLog" ]] || peerLog=$(find "$WORK/peer" -name Chatlog.txt | head -n1)
  local hostBefore peerBefore sent=0
  hostBefore=$(size_of "$hostLog")
  peerBefore=$(size_of "$peerLog")
  if [[ $mode == flood ]]; then
    sent=$(python3 "$HERE/chat_flooder.py" 127.0.0.1 "$SERVER_PORT" "Flood$name" f "$SECONDS_EACH")
  else
    sleep "$SECONDS_EACH"
  fi
  hostLog=$(find "$WORK/host" -name Chatlog.txt | head -n1)
  peerLog=$(find "$WORK/peer" -name Chatlog.txt | head -n1)
  kill -TERM "$peer"
  wait "$peer" 2>/dev/null
  echo "== $mode run, $SECONDS_EACH s: $sent texts sent"
  cat "$WORK/$name.times"
  echo "Chatlog.txt growth: server $(($(size_of "$hostLog") - hostBefore)) bytes," \
    "peer $(($(size_of "$peerLog") - peerBefore)) bytes"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
run 1 quiet
run 2 flood
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
