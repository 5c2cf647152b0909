#!/usr/bin/env bash
# The deployed Windows client run as a user would run it, under wine on an X server (xvfb-run):
# the window "Quillpost" shows the sign-in screen; the development server's address and
# demo/demo sign in; a second start hands its link to the first and exits 0; closing the window
# ends the program with 0; at 144 DPI the window and its view come up 1.5 times as large. PNGs
# of each step go to the output folder.
#
#   client_under_wine.sh DEPLOY_DIR DEVSERVER OUTPUT_DIR VIEW_CHECK   (WINEPREFIX, DISPLAY set)
#
# VIEW_CHECK is qp_view_check.exe, which checks the windows from the Win32 side.
set -euo pipefail
deploy=$(readlink -f "$1")
devserver=$(readlink -f "$2")
out=$(mkdir -p "$3" && readlink -f "$3")
view_check=$(readlink -f "$4")
rm -f "$out"/*.png "$out"/*.log

# The server field of the wide sign-in layout of a 1280×720 window. The click gives the window
# the keyboard focus too (there is no window manager to activate it).
readonly server_field_x=900 server_field_y=361

say() { echo "client under wine: $*"; }
fail() {
  echo "client under wine: FAILED: $*" >&2
  [[ -n "${window:-}" ]] && import -window "$window" "$out/failure.png" 2>/dev/null || true
  exit 1
}
# wait_for SECONDS WHAT COMMAND…: polls the condition until it holds or the time is up.
wait_for() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || fail "$what (not within ${limit} s)"
    sleep 0.2
  done
}
requests() { grep -c "^request $1\$" "$server_log" || true; }
logged() { [[ $(requests "$1") -gt ${2:-0} ]]; }
find_window() {
  window=$(xdotool search --onlyvisible --name '^Quillpost$' 2>/dev/null | head -1)
  [[ -n "$window" ]]
}
session_stored() {
  [[ -n $(find "$WINEPREFIX/drive_c/users" -maxdepth 5 -ipath '*/AppData/Local/quillpost/*' \
    -iname secure-storage.dat -size +0 2>/dev/null) ]]
}
pixels() { import -window "$window" rgb:- 2>/dev/null | md5sum; }
# Two captures a moment apart are the same: nothing is moving (a caret blinks slower).
settled() {
  local first
  first=$(pixels)
  sleep 0.3
  [[ "$first" == "$(pixels)" ]]
}
shot() {
  wait_for 20 "the screen settles for $1" settled
  import -window "$window" "$out/$1.png"
  say "screenshot $out/$1.png"
}
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! kill -0 "$1" 2>/dev/null; }
# await_exit PID SECONDS: sets `code` to the process's exit code once it has ended.
await_exit() {
  wait_for "$2" "process $1 ends" ended "$1"
  code=0
  wait "$1" || code=$?
}

server_log=$out/devserver.log
"$devserver" --port 0 --log-requests >"$server_log" 2>&1 &
server=$!
client=""
set_dpi() {
  if [[ "$1" == 96 ]]; then
    wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
  else
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
  fi
}
cleanup() {
  [[ -n "$client" ]] && running "$client" && kill -KILL "$client" 2>/dev/null
  set_dpi 96
  kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
wait_for 20 "the development server starts" grep -qs "^Quillpost development server at" "$server_log"
address=$(sed -n 's/^Quillpost development server at //p' "$server_log")
say "development server at $address"

# A first run: no stored session, preferences or cache from an earlier one.
find "${WINEPREFIX:?}/drive_c/users" -maxdepth 4 -ipath '*/AppData/Local/quillpost' \
  -exec rm -rf {} +

cd "$deploy"
wine quillpost.exe >"$out/client.log" 2>&1 &
client=$!
wait_for 60 "the window Quillpost shows" find_window
shot sign-in
wine "$view_check" || fail "the engine's view is not a frameless child filling the window"

xdotool mousemove --window "$window" "$server_field_x" "$server_field_y" click 1
xdotool type --delay 15 "$address"
wine "$view_check" --focus || fail "the keyboard focus is not in the engine's view"
xdotool key Return
wait_for 30 "the server check reaches the server" logged "GET /api/v1/health"
wait_for 30 "the sign-in status is asked" logged "GET /api/v1/auth/status"
shot server-checked

xdotool type --delay 15 demo
xdotool key Tab
xdotool type --delay 15 demo
xdotool key Return
wait_for 30 "the sign-in reaches the server" logged "POST /api/v1/auth/login"
wait_for 30 "the session is kept in the DPAPI file" session_stored
shot signed-in

# A second start hands its link over and ends; the first acts on it (a quiet accounts refresh
# and "Account connected").
before=$(requests "GET /api/v1/accounts")
wine quillpost.exe "quillpost://oauth-complete?accountId=acc1" >"$out/second.log" 2>&1 &
second=$!
await_exit "$second" 30
[[ "$code" == 0 ]] || fail "the second start exited with $code"
wait_for 30 "the first instance acts on the handed-over link" \
  logged "GET /api/v1/accounts" "$before"
running "$client" || fail "the first instance ended"
shot handed-over

xdotool key alt+F4
await_exit "$client" 30
client=""
[[ "$code" == 0 ]] || fail "closing the window ended the program with $code"
find_window && fail "the window is still there after the program ended"

# The engine scales with the monitor: at 144 DPI a 1920×1080 window whose view fills it.
set_dpi 144
wine quillpost.exe >"$out/client-144dpi.log" 2>&1 &
client=$!
wait_for 60 "the window Quillpost shows at 144 DPI" find_window
shot signed-in-144dpi
wine "$view_check" || fail "at 144 DPI the engine's view does not fill the window"
width=0 height=0
read -r width height < <(xdotool getwindowgeometry "$window" |
  sed -n 's/^ *Geometry: \([0-9]*\)x\([0-9]*\)$/\1 \2/p') || true
((width > 1800 && height > 1000)) || fail "at 144 DPI the window is ${width}x${height}"
xdotool mousemove --window "$window" 4 4 click 1
xdotool key alt+F4
await_exit "$client" 30
client=""
[[ "$code" == 0 ]] || fail "closing the window at 144 DPI ended the program with $code"
set_dpi 96
say "passed: sign-in, signed in, hand-over, close with 0, 144 DPI"
