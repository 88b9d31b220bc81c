#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh [release|asan]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
KIND=${1:-release}
case "$KIND" in
  release) DIR="$ROOT/build/release"; FLAGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    DIR="$ROOT/build/asan";    FLAGS=(-DCMAKE_BUILD_TYPE=Debug -DBRASSMOOR_SANITIZE=ON -DBRASSMOOR_BUILD_BENCH=OFF) ;;
  *) echo "unknown build kind: $KIND" >&2; exit 2 ;;
esac
cmake -S "$ROOT" -B "$DIR" "${FLAGS[@]}" >/dev/null
cmake --build "$DIR" -j2
