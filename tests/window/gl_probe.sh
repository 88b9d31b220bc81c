#!/usr/bin/env bash
# Runs an OpenGL probe program on a private X server, then once more on SDL's
# offscreen video driver (where every frame must be finished explicitly). A
# second argument goes to the X11 run only (where to save screenshots).
set -u
PROBE=${1:?usage: gl_probe.sh path/to/probe [screenshot-argument]}
SHOT=${2:-}

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (scripts/setup.sh installs it)"
  exit 77
fi

WORK=$(mktemp -d)
XVFB_PID=""
cleanup() {
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

source "$(dirname "$0")/xvfb.sh"
start_private_xvfb "$WORK" 1280x1024x24

# Mesa's software rasteriser compiles shaders to machine code without unwind
# information; the few blocks its compiled code leaks at exit cannot be
# attributed to any library, so no suppression can name them. Leak checking
# is off for the probe only; address and undefined-behaviour checks stay on.
export LSAN_OPTIONS="detect_leaks=0"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"

echo "== X11 on $DISPLAY"
SDL_AUDIODRIVER=dummy "$PROBE" $SHOT || exit 1
echo "== offscreen"
env -u DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$PROBE" || exit 1
