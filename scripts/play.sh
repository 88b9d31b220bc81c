#!/usr/bin/env bash
# Sets up, builds and starts the game in a window. Without arguments it plays
# the town map "Save2" as the player "Freshmeat"; any arguments replace those
# (for example: bash scripts/play.sh -server -map Save2 -user Ann).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/build.sh" release
if [[ $# -eq 0 ]]; then
  set -- -map Save2 -user Freshmeat
fi
exec "$ROOT/build/release/bin/game" -window "$@"
