#!/usr/bin/env bash
# The game as a process, without a display: help, a bad option value, and a
# headless dedicated server stopped by a signal.
set -u
GAME=${1:?usage: game_process_test.sh path/to/game}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*"; exit 1; }

# --help prints the options and exits 0.
"$GAME" --help >"$WORK/help.txt" 2>&1 || fail "--help exited with $?"
grep -q -- "-dedicated" "$WORK/help.txt" || fail "--help does not list -dedicated"
grep -q -- "-headless" "$WORK/help.txt" || fail "--help does not list -headless"

# A value that is not a decimal integer: message on stderr, non-zero status,
# no idling forever.
timeout 20 "$GAME" -headless -localport 19x0 >"$WORK/bad.txt" 2>&1
status=$?
[[ $status -ne 0 && $status -ne 124 ]] || fail "bad value gave status $status"
grep -q "'19x0' is not a valid integer value" "$WORK/bad.txt" || fail "no message: $(cat "$WORK/bad.txt")"

# A headless dedicated server runs until SIGTERM or SIGINT and then ends cleanly.
for sig in TERM INT; do
  "$GAME" -headless -dedicated -localport 0 >"$WORK/server.txt" 2>&1 &
  pid=$!
  sleep 2
  kill -0 "$pid" 2>/dev/null || fail "server ended by itself: $(cat "$WORK/server.txt")"
  kill -"$sig" "$pid"
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    fail "server still running 10 s after SIG$sig"
  fi
  wait "$pid"
  status=$?
  [[ $status -eq 0 ]] || fail "server ended with status $status after SIG$sig: $(cat "$WORK/server.txt")"
done

# A server without a window needs no sound table: a copy of the game in a
# folder without SFX starts, headless by option and by the fallback alike.
mkdir -p "$WORK/nosfx"
cp "$GAME" "$WORK/nosfx/game"
[[ -d "$(dirname "$GAME")/GFX" ]] && ln -s "$(cd "$(dirname "$GAME")" && pwd)/GFX" "$WORK/nosfx/GFX"
"$WORK/nosfx/game" -headless -dedicated -localport 0 >"$WORK/nosfx.txt" 2>&1 &
pid=$!
sleep 2
kill -0 "$pid" 2>/dev/null || fail "-headless server without SFX ended: $(cat "$WORK/nosfx.txt")"
kill -TERM "$pid"
wait "$pid"
status=$?
[[ $status -eq 0 ]] || fail "-headless server without SFX ended with status $status"

# A dedicated server without any display falls back to running headless.
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$WORK/nosfx/game" -dedicated -localport 0 >"$WORK/nodisplay.txt" 2>&1 &
pid=$!
sleep 2
kill -0 "$pid" 2>/dev/null || fail "display-less server ended: $(cat "$WORK/nodisplay.txt")"
kill -TERM "$pid"
wait "$pid"
status=$?
[[ $status -eq 0 ]] || fail "display-less server ended with status $status"
grep -q "running headless" "$WORK/nodisplay.txt" || fail "no fallback notice"

echo "PASS"
