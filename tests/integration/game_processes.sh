# Sourced by the process tests that run games: a scratch folder, one private
# game folder per process (each writes its own player files and logs), free
# UDP ports, waiting for a server, and the clean-up of every process started.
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

# Waits up to 60 s (a loaded machine) for a command to succeed.
await() {
  for _ in $(seq 1 300); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

# True when a server on 127.0.0.1 port $1 answers a status query
# (SERVER_QUERY 255, SERVER_INFO 254).
server_answers() {
  local reply
  exec 3<>"/dev/udp/127.0.0.1/$1"
  printf '\xff' >&3
  reply=$(timeout 1 head -c 1 <&3 2>/dev/null | od -An -tu1 | tr -d ' ')
  exec 3>&-
  [[ "$reply" == 254 ]]
}
