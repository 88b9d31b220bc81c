# Sourced by the window tests: a private X server on a display number the
# server picks itself. Sets DISPLAY and XVFB_PID; the caller kills the server.
# Usage: start_private_xvfb WORK_DIR SCREEN_GEOMETRY (e.g. 1024x768x24)

start_private_xvfb() {
  local work=$1 geometry=$2
  exec 5>"$work/display"
  # -noreset keeps atoms alive between clients (the Motif hints atom, say).
  Xvfb -displayfd 5 -screen 0 "$geometry" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
  done
  local number
  number=$(head -n1 "$work/display")
  if [[ -z "$number" ]]; then
    echo "FAIL: Xvfb did not start"
    cat "$work/xvfb.log"
    exit 1
  fi
  export DISPLAY=":$number"
}

# Exits with the skip status 77 unless every named tool is installed.
skip_without() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
      exit 77
    fi
  done
}

# The game (GAME_PID) must end within 10 s with status 0; "fail" reports.
expect_clean_exit() {
  local after=$1 status
  for _ in $(seq 1 100); do
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$GAME_PID" 2>/dev/null && fail "game still running 10 s after $after"
  wait "$GAME_PID"
  status=$?
  GAME_PID=""
  [[ $status -eq 0 ]] || fail "game exited with status $status after $after"
}
