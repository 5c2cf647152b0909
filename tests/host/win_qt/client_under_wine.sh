#!/usr/bin/env bash
# The deployed Windows client run as a user would run it, under wine on an X server (xvfb-run):
# the window "Quillpost" shows the sign-in screen; the development server's address and
# demo/demo sign in and the inbox shows; a second start hands its link to the first and exits 0;
# J opens the newest message (an HTML body with an attachment), Save writes the attachment into
# the wine prefix with its Internet-zone mark, J moves on, E archives and Undo brings it back; C
# writes a new message by keyboard and Ctrl+Enter sends it; the window's close message ends the
# program with 0; at 144 DPI the window and its view come up 1.5 times as large. Every step is
# checked by what the development server received or holds (read through its API with curl and
# jq) or by what was written to disk; PNGs of each step go to the output folder.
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
# the keyboard focus too (there is no window manager to activate it). Then, in the three panes
# of the inbox: a point of the reading pane, the Save button of the attachment's card once the
# pane is scrolled to its end, and the Undo of the snack bar.
readonly server_field_x=900 server_field_y=361
readonly pane_x=960 pane_y=600 save_x=913 save_y=520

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
# The save dialog of Windows (wine's, without a title): a window of its own beside the client's.
find_dialog() {
  local w
  dialog=""
  for w in $(xdotool search --onlyvisible --class . 2>/dev/null); do
    [[ "$w" != "$window" ]] && dialog=$w
  done
  [[ -n "$dialog" ]]
}
pixels() { import -window "${1:-$window}" rgb:- 2>/dev/null | md5sum; }
# Nothing is moving: of four captures a moment apart two are the same. A blinking caret has two
# looks, so it always passes, whatever a loaded machine does to the time between captures.
settled() {
  local seen="" shot i
  for i in 1 2 3 4; do
    shot=$(pixels "$@")
    [[ "$seen" == *"$shot"* ]] && return 0
    seen+="$shot;"
    sleep 0.3
  done
  return 1
}
# shot NAME [WINDOW]: a PNG of the window (the client's by default) once it has settled.
shot() {
  local of=${2:-$window}
  wait_for 20 "the screen settles for $1" settled "$of"
  import -window "$of" "$out/$1.png"
  say "screenshot $out/$1.png"
}
# colours PNG [GEOMETRY]: the number of distinct colours of the picture, or of a part of it.
colours() {
  if [[ -n "${2:-}" ]]; then
    convert "$1" -crop "$2" +repage -format %k info:
  else
    convert "$1" -format %k info:
  fi
}
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! kill -0 "$1" 2>/dev/null; }
# await_exit PID SECONDS: sets `code` to the process's exit code once it has ended.
await_exit() {
  wait_for "$2" "process $1 ends" ended "$1"
  code=0
  wait "$1" || code=$?
}

# The folder as a user gets it: the icon font and the licence texts of every library it carries
# (and none of a library that only the Linux build uses).
for file in fonts/MaterialIcons-Regular.ttf licenses/Qt.txt licenses/ICU.txt licenses/gumbo.txt \
  licenses/litehtml.txt licenses/nlohmann-json.txt licenses/Material-Icons.txt \
  licenses/MinGW-w64-runtime.txt; do
  [[ -s "$deploy/$file" ]] || fail "the deployed folder lacks $file"
done
[[ -e "$deploy/licenses/libsecret.txt" ]] && fail "the deployed folder names libsecret"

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

# The script reads the server through its API, signed in as a device of its own.
token=$(curl -sS --fail -H 'Content-Type: application/json' \
  --data '{"username":"demo","password":"demo","deviceName":"wine check","platform":"linux"}' \
  "$address/api/v1/auth/login" | jq -r .token)
[[ -n "$token" && "$token" != null ]] || fail "the script cannot sign in to the development server"
# api METHOD PATH [JSON]: the server's answer on the standard output.
api() {
  local args=(-sS --fail -X "$1" -H "Authorization: Bearer $token")
  [[ $# -gt 2 ]] && args+=(-H 'Content-Type: application/json' --data "$3")
  curl "${args[@]}" "$address/api/v1$2"
}
# holds JQ-FILTER METHOD PATH: the server's answer passes the filter.
holds() {
  local filter=$1
  shift
  api "$@" | jq -e "$filter" >/dev/null 2>&1
}
located() { [[ $(api GET "/messages/$1" | jq -r .location) == "$2" ]]; }

# The message the client shows first is the newest one with an HTML body and an attachment: it
# is put into the inbox, not snoozed, where it is the newest message.
rich=""
for id in $(api GET "/messages?view=all&limit=500" | jq -r '.items[] | select(.hasAttachments) | .id'); do
  if holds '.bodyHtml != null and ([.attachments[] | select(.inline | not)] | length) > 0' \
    GET "/messages/$id"; then
    rich=$id
    break
  fi
done
[[ -n "$rich" ]] || fail "the development server has no message with an HTML body and an attachment"
api POST /messages/actions "{\"action\":\"unsnooze\",\"ids\":[\"$rich\"]}" >/dev/null
api POST /messages/actions "{\"action\":\"moveToInbox\",\"ids\":[\"$rich\"]}" >/dev/null
api POST /messages/actions "{\"action\":\"markUnread\",\"ids\":[\"$rich\"]}" >/dev/null
# The rest of its conversation read, so that those entries fold and its own shows.
others=$(api GET "/messages/$rich/thread" | jq -c --arg id "$rich" '[.items[].id | select(. != $id)]')
api POST /messages/actions "{\"action\":\"markRead\",\"ids\":$others}" >/dev/null
holds ".items[0].id == \"$rich\"" GET "/messages?view=inbox&limit=1" ||
  fail "$rich (HTML and an attachment) is not the newest message of the inbox"
read -r attachment_id attachment_name < <(api GET "/messages/$rich" |
  jq -r '[.attachments[] | select(.inline | not)][0] | "\(.id) \(.filename)"')
say "the newest message $rich has an HTML body and the attachment $attachment_name"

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
wait_for 30 "the inbox is asked for" logged "GET /api/v1/messages"
shot inbox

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

# J opens the newest message in the reading pane, and reading it marks it read on the server.
# A click on the window's corner gives it the keyboard without choosing anything.
# (The script's own reads appear in the request log too: each check counts from before its key.)
xdotool mousemove --window "$window" 4 4 click 1
before=$(requests "GET /api/v1/messages/$rich")
xdotool key j
wait_for 30 "J opens $rich" logged "GET /api/v1/messages/$rich" "$before"
wait_for 30 "reading $rich marks it read on the server" holds '.isRead' GET "/messages/$rich"
shot open-message
# CI keeps the log, not the pictures: the body's picture named with its size, and proof that the
# reading pane (its right half) is drawn, not blank: text, a placeholder and their edges
# smoothed give it dozens of colours, an empty pane one or two.
body_png=$out/open-message.png
body_colours=$(colours "$body_png" 640x620+640+100)
say "the HTML body drawn by litehtml: $body_png, $(identify -format '%wx%h' "$body_png")," \
  "$(colours "$body_png") colours, $body_colours in the reading pane"
((body_colours >= 16)) || fail "the reading pane of $body_png is blank ($body_colours colours)"

# Save on the attachment: the Windows save dialog, a folder of the wine prefix, the file as the
# server holds it and its Internet-zone mark beside it (wine keeps the stream as a sibling).
saved_dir="$WINEPREFIX/drive_c/quillpost-saved"
rm -rf "$saved_dir" && mkdir -p "$saved_dir"
saved="$saved_dir/$attachment_name"
# The attachment's card lies below the body: the wheel scrolls the reading pane to its end.
xdotool mousemove --window "$window" "$pane_x" "$pane_y" click --repeat 15 --delay 30 5
shot attachment
before=$(requests "GET /api/v1/messages/$rich/attachments/$attachment_id")
xdotool mousemove --window "$window" "$save_x" "$save_y" click 1
wait_for 30 "Save downloads the attachment" \
  logged "GET /api/v1/messages/$rich/attachments/$attachment_id" "$before"
wait_for 30 "the save dialog opens" find_dialog
shot save-dialog "$dialog"
xdotool key End shift+Home
xdotool type --delay 15 "C:\\quillpost-saved\\$attachment_name"
xdotool key Return
wait_for 30 "the attachment is saved in the wine prefix" test -s "$saved"
api GET "/messages/$rich/attachments/$attachment_id" >"$out/attachment.expected"
cmp -s "$saved" "$out/attachment.expected" || fail "the saved file differs from the server's"
wait_for 10 "the saved file has its Internet-zone mark" \
  grep -qs '^ZoneId=3' "$saved:Zone.Identifier"

# J moves on; E archives that message and Z brings it back, both as the server sees them.
next=$(api GET "/messages?view=inbox&limit=2" | jq -r '.items[1].id')
xdotool mousemove --window "$window" 4 4 click 1
before=$(requests "GET /api/v1/messages/$next")
xdotool key j
wait_for 30 "J opens the next message $next" logged "GET /api/v1/messages/$next" "$before"
xdotool key e
wait_for 30 "E archives $next on the server" located "$next" archive
xdotool key z
wait_for 30 "Z brings $next back into the inbox" located "$next" inbox

# C writes a new message by keyboard: the address (with the server's contact suggestions), Tab to
# the subject, Enter to the text; Ctrl+Enter sends it into the server's outbox.
subject="Written under wine $$"
xdotool key c
wait_for 20 "the compose screen settles" settled
before=$(requests "GET /api/v1/contacts")
xdotool type --delay 15 grace@navy.example
wait_for 30 "the address field asks for contact suggestions" logged "GET /api/v1/contacts" "$before"
xdotool key Tab
xdotool type --delay 15 "$subject"
xdotool key Return
xdotool type --delay 15 "Sent from quillpost.exe under wine."
shot compose
xdotool key ctrl+Return
wait_for 30 "the message reaches the server's outbox" holds \
  "any(.items[]; .subject == \"$subject\" and .to[0].email == \"grace@navy.example\")" GET /outbox

# The window's close button sends WM_CLOSE: the program ends with 0.
wine "$view_check" --close || fail "no window to close"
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

# Once its undo delay is over the server has sent the message written above, with its text.
sent_with_text() {
  local id
  id=$(api GET "/messages?view=sent&limit=5&q=$(jq -rn --arg s "$subject" '$s|@uri')" |
    jq -r '.items[0].id // empty')
  [[ -n "$id" ]] && holds '.bodyText | contains("Sent from quillpost.exe under wine.")' \
    GET "/messages/$id"
}
wait_for 30 "the written message is sent with its text" sent_with_text
say "passed: sign-in, inbox, hand-over, open, save, archive and undo, compose and send," \
  "close with 0, 144 DPI"
