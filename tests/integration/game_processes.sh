# Sourced by the process tests that run several games: a scratch folder,
# one private game folder per process (each writes its own player files and
# logs), free UDP ports and the clean-up of every process started.
# Needs GAME (an absolute path to the game) before start_game_processes.

# Sets BIN, WORK and PIDS; every pid added to PIDS is killed on exit.
start_game_processes() {
  BIN=$(dirname "$GAME")
  WORK=$(mktemp -d)
  PIDS=()
  trap stop_game_processes EXIT
  [[ -n "${KEEP_WORK:-}" ]] && trap - EXIT
}

stop_game_processes() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}

# WORK/NAME: the game, its read-only content shared, its own Players folder.
make_game_folder() {
  local folder="$WORK/$1" item
  mkdir -p "$folder"
  cp -l "$GAME" "$folder/game" 2>/dev/null || cp "$GAME" "$folder/game"
  for item in GFX SFX Maps; do ln -s "$BIN/$item" "$folder/$item"; done
  cp -r "$BIN/Players" "$BIN/Keysettings.ini" "$folder/"
}

free_udp_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("0.0.0.0",0)); print(s.getsockname()[1])' 2>/dev/null ||
    echo $((20000 + RANDOM % 20000))
}
