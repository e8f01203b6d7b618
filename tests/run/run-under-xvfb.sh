#!/usr/bin/env bash
# scripts/run as a new user would meet it: a throw-away HOME and XDG folders, a virtual X server
# on a free display, Enter in the login dialog, and a screenshot of what opened (kept as PNG in
# the build folder). Checks that the demo database is made once, that the main window opens with
# the tree painted where kiv's DEBUG line says (check-tree-pixels.py), that a second start while
# it runs only raises the first, that no kva is left when kiv is gone, that no log holds a
# password, that a damaged demo database is named and moved aside (kept), never used, and that
# the error boxes of a damaged database and of a closed server port show their reasons (read back
# from the box's picture by text recognition).
#   run-under-xvfb.sh SOURCE_ROOT BUILD_FOLDER
set -euo pipefail

src="$1"
build="$2"
for tool in Xvfb xdotool xwd tesseract; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup adds it)"; exit 77; }
done

tmp="$(mktemp -d)"
xpid=""
kpid=""
cleanup() {
  [ -n "$kpid" ] && kill "$kpid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state"
export XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The client draws with the DejaVu faces alone, as the golden tests do: what the text recognition
# reads then does not depend on the other fonts the machine has.
"$build/tests/kiv_golden_fontconfig" "$tmp/fontcache" >"$tmp/fonts.conf"
export FONTCONFIG_FILE="$tmp/fonts.conf"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# The X keyboard library (libxkbcommon-x11) reads past the end of a server reply with strndup,
# which the sanitizer's strict string checks report at the program's first connection to the X
# server; that check is turned off for this run only, the rest of the sanitizer stays on.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"
fi

# Without a display the script says what to do.
( unset DISPLAY; KIV_BUILD_DIR="$build" "$src/scripts/run" ) >"$tmp/nodisplay.txt" 2>&1 && exit 1
grep -q "xvfb-run" "$tmp/nodisplay.txt"

# The X server picks a free display and tells its number on a descriptor.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xpid=$!
read -r -t 20 display <&3
export DISPLAY=":$display"

# "--verbose": the log's debug level, whose line tells where the tree was painted.
KIV_BUILD_DIR="$build" "$src/scripts/run" --verbose >"$tmp/kiv.out" 2>&1 &
kpid=$!  # scripts/run ends in exec: this is kiv
# The dialog is looked for while kiv lives (at most 300 s: the first start builds the program).
login=""
for _ in $(seq 1 1500); do
  login="$(xdotool search --onlyvisible --pid "$kpid" 2>/dev/null | head -n1 || true)"
  [ -n "$login" ] && break
  kill -0 "$kpid" 2>/dev/null || break
  read -r -t 0.2 <&3 || true
done
[ -n "$login" ] || { echo "no login dialog came up"; cat "$tmp/kiv.out"; exit 1; }
suffix="$("$(find "$build" -maxdepth 3 -type f -name kva -perm -u+x | head -n1)" --database-suffix)"
[ -f "$XDG_DATA_HOME/kiv/demo$suffix" ] || { echo "no demo database"; exit 1; }
grep -q '^name=<embedded>$' "$XDG_DATA_HOME/kiv/kiv.ini"
xwd -root -silent >"$tmp/login.xwd"
python3 "$src/tests/run/xwd2png.py" "$tmp/login.xwd" "$build/run-under-xvfb-login.png"
# No window manager: the dialog is given the focus directly.
xdotool windowfocus --sync "$login"
xdotool key --window "$login" Return

# error_box_says NAME PATTERN... -- COMMAND...: the command starts kiv; Enter in its login dialog
# must bring up an error box whose picture, read back by text recognition, holds every pattern
# (extended regular expressions). The box's picture is kept as NAME.png in the build folder.
error_box_says() {
  local name="$1"; shift
  local patterns=()
  while [ "$1" != "--" ]; do patterns+=("$1"); shift; done
  shift
  "$@" >"$tmp/$name.out" 2>&1 &
  local pid=$! dialog="" box="" w
  for _ in $(seq 1 600); do
    dialog="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)"
    [ -n "$dialog" ] && break
    kill -0 "$pid" 2>/dev/null || break
    read -r -t 0.2 <&3 || true
  done
  [ -n "$dialog" ] || { echo "$name: no login dialog came up"; cat "$tmp/$name.out"; return 1; }
  xdotool windowfocus --sync "$dialog"
  xdotool key --window "$dialog" Return
  for _ in $(seq 1 600); do
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
      [ "$w" != "$dialog" ] && box="$w"
    done
    [ -n "$box" ] && break
    kill -0 "$pid" 2>/dev/null || break
    read -r -t 0.1 <&3 || true
  done
  [ -n "$box" ] || { echo "$name: no error box came up"; cat "$tmp/$name.out"; return 1; }
  read -r -t 0.5 <&3 || true  # the box's first paint
  xwd -id "$box" -silent >"$tmp/$name.xwd"
  python3 "$src/tests/run/xwd2png.py" "$tmp/$name.xwd" "$build/$name.png"
  OMP_THREAD_LIMIT=1 tesseract "$build/$name.png" - -l rus+eng >"$tmp/$name.txt" 2>/dev/null
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local pattern
  for pattern in "${patterns[@]}"; do
    grep -Eq "$pattern" "$tmp/$name.txt" ||
      { echo "$name: the error box does not show '$pattern' (read: $(cat "$tmp/$name.txt"); picture: $build/$name.png)"; return 1; }
  done
}

# After the login the interactive start shows the tree window in the first main window, and kiv
# logs where it painted the tree once that paint has reached the screen.
log="$build/bin/log/kiv.log"
ours() { awk -v ini="$XDG_DATA_HOME/kiv/kiv.ini" 'index($0, ini) { found = 1; text = "" } found { text = text $0 "\n" } END { printf "%s", text }' "$log"; }
main=""
for _ in $(seq 1 600); do
  [ -n "$main" ] || main="$(xdotool search --onlyvisible --pid "$kpid" 2>/dev/null | grep -vx "$login" | head -n1 || true)"
  [ -n "$main" ] && ours | grep -F "DEBUG tree painted: " >/dev/null && break
  kill -0 "$kpid" 2>/dev/null || break
  read -r -t 0.1 <&3 || true
done
xwd -root -silent >"$tmp/screen.xwd"
python3 "$src/tests/run/xwd2png.py" "$tmp/screen.xwd" "$build/run-under-xvfb.png"
ours="$(ours)"
echo "$ours" | grep -q "LoginOK" || { echo "the embedded login did not succeed"; echo "$ours" | tail -20; exit 1; }
echo "$ours" | grep -q "mainStage:160" || { echo "the start did not reach stage 160"; exit 1; }
[ -n "$main" ] || { echo "no main window with the tree came up"; echo "$ours" | tail -20; exit 1; }
# The screen at the places the DEBUG line names: the root and at least one first-level node. The
# same check on the login dialog's screenshot must fail, or it would pass on any screen.
echo "$ours" >"$tmp/ours.log"
python3 "$src/tests/run/check-tree-pixels.py" "$tmp/ours.log" "$tmp/screen.xwd" 2 ||
  { echo "the tree is not painted where kiv says (screenshot: $build/run-under-xvfb.png)"; exit 1; }
if python3 "$src/tests/run/check-tree-pixels.py" "$tmp/ours.log" "$tmp/login.xwd" 2 >/dev/null; then
  echo "the pixel check passes on the login dialog's screenshot too"
  exit 1
fi

# A second start of the same data folder opens no second client: it asks the first to come to the
# front and ends.
if ! timeout 120 env KIV_BUILD_DIR="$build" "$src/scripts/run" </dev/null >"$tmp/second.out" 2>&1; then
  echo "the second start did not end by itself"; cat "$tmp/second.out"; exit 1
fi
for _ in $(seq 1 100); do
  ours | grep -q "single instance: raise request from process" && break
  read -r -t 0.1 <&3 || true
done
ours | grep -q "single instance: raise request from process" || { echo "the first client was not asked to come to the front"; exit 1; }

kill "$kpid" 2>/dev/null || true
wait "$kpid" 2>/dev/null || true
kpid=""
# The embedded agent goes with its client.
for _ in $(seq 1 50); do
  pgrep -f "$XDG_DATA_HOME/kiv/demo" >/dev/null || break
  read -r -t 0.1 <&3 || true
done
if pgrep -f "$XDG_DATA_HOME/kiv/demo" >/dev/null; then echo "kva is left running"; exit 1; fi
# No log holds a password.
if echo "$ours" | grep -niE "password[=: ]+[^ ]"; then
  echo "a log holds a password"
  exit 1
fi
# A damaged demo database: named, and without a terminal to ask on, left alone with the way to
# move it aside; --new-demo moves it aside (kept) and makes a new one.
db="$XDG_DATA_HOME/kiv/demo$suffix"
printf 'not a database' >"$db"
if KIV_BUILD_DIR="$build" "$src/scripts/run" --prepare-only </dev/null >"$tmp/damaged.out" 2>&1; then
  echo "a damaged database was taken"; cat "$tmp/damaged.out"; exit 1
fi
grep -q "is damaged" "$tmp/damaged.out" && grep -q -- "--new-demo" "$tmp/damaged.out" ||
  { echo "the damage was not named"; cat "$tmp/damaged.out"; exit 1; }
# The client itself on the damaged database: its error box names the agent's reason.
error_box_says run-under-xvfb-damaged "неожиданно завершился" "file is not a database" -- \
  "$build/bin/kiv" --ini "$XDG_DATA_HOME/kiv/kiv.ini"
KIV_BUILD_DIR="$build" "$src/scripts/run" --new-demo --prepare-only </dev/null >"$tmp/renewed.out" 2>&1 ||
  { echo "--new-demo failed"; cat "$tmp/renewed.out"; exit 1; }
[ "$(head -c 15 "$db")" = "SQLite format 3" ] || { echo "no new demo database"; exit 1; }
aside="$(ls "$db".damaged-* 2>/dev/null | head -n1)"
[ -n "$aside" ] && [ "$(cat "$aside")" = "not a database" ] || { echo "the damaged database was not kept aside"; exit 1; }
# A server at a closed port, given on scripts/run's command line, is named with the refusal. The
# reader of the picture drops the digits after the address now and then, so only the address's
# start is looked for here; the connection's own tests check the whole text, port and all.
closed="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
error_box_says run-under-xvfb-closed-port "установить соединение с сервером 127\.0\.0\." "соединении отказано" -- \
  env KIV_BUILD_DIR="$build" "$src/scripts/run" --server "127.0.0.1:$closed"
echo "login ${login}, main window ${main}; screenshots in $build"
