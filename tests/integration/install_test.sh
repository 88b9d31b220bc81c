#!/usr/bin/env bash
# The installed game: `cmake --install` into a scratch prefix that is then
# made read-only, a dedicated server started from there with a scratch HOME
# and a client with "-home": the account lands in the server's user folder,
# the logs in its state folder, the client's files under its -home folder,
# and nothing at all is written under the prefix or the current folder.
set -u
BUILD=${1:?usage: install_test.sh path/to/build-tree}
source "$(dirname "$0")/game_processes.sh"
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  chmod -R u+w "$WORK" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$WORK"/*.out; do echo "--- $f"; cat "$f"; done
  exit 1
}

PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.out" 2>&1 || fail "cmake --install failed"
for file in bin/game share/brassmoor/GFX/TexTable.dat share/brassmoor/SFX/SndTable.dat \
  share/brassmoor/Maps/Save2.bmm share/brassmoor/Players/Default.plr \
  share/brassmoor/Keysettings.ini share/applications/brassmoor.desktop \
  share/icons/hicolor/scalable/apps/brassmoor.svg; do
  [[ -f "$PREFIX/$file" ]] || fail "the install lacks $file"
done
[[ ! -e "$PREFIX/share/brassmoor/CMakeLists.txt" ]] || fail "the build script was installed as content"
chmod -R a-w "$PREFIX"
snapshot() { (cd "$PREFIX" && find . -printf '%p %s %T@\n' | sort); }
snapshot >"$WORK/before.txt"

# Started from elsewhere, as a desktop or a service manager would.
mkdir -p "$WORK/cwd" "$WORK/home" "$WORK/annhome"
cd "$WORK/cwd"
SERVER_PORT=$(free_udp_port)
env -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$WORK/home" \
  "$PREFIX/bin/game" -headless -dedicated -map Save2 -localport "$SERVER_PORT" \
  </dev/null >"$WORK/server.out" 2>&1 &
SERVER=$!
PIDS+=("$SERVER")
await server_answers "$SERVER_PORT" || fail "the installed server does not answer"
HOME="$WORK/nowhere" "$PREFIX/bin/game" -headless -home "$WORK/annhome" \
  -connect 127.0.0.1 "$SERVER_PORT" -user Ann -pwd a -localport "$(free_udp_port)" \
  </dev/null >"$WORK/ann.out" 2>&1 &
ANN=$!
PIDS+=("$ANN")

DATA="$WORK/home/.local/share/brassmoor"
STATE="$WORK/home/.local/state/brassmoor"
await test -s "$DATA/Players/Ann.plr" || fail "no account file in the server's user folder"
await grep -qs "Ann connected." "$STATE/Chatlog.txt" || fail "no chat log in the server's state folder"
await grep -qs "Ann connected." "$WORK/annhome/Chatlog.txt" || fail "no chat log in the client's -home"
kill -TERM "$SERVER"
wait "$SERVER"
status=$?
[[ $status -eq 0 ]] || fail "server ended with status $status"

snapshot >"$WORK/after.txt"
diff "$WORK/before.txt" "$WORK/after.txt" >"$WORK/prefix-diff.out" ||
  fail "something was written under the prefix"
[[ -z "$(ls -A "$WORK/cwd")" ]] || fail "something was written to the current folder: $(ls -A "$WORK/cwd")"
[[ ! -e "$WORK/nowhere" ]] || fail "the client with -home wrote under its HOME"
echo "PASS: installed server keeps accounts and logs in the user's folders; the prefix stays untouched"
