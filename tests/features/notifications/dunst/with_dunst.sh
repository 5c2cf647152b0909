#!/usr/bin/env bash
# Runs a test binary with dunst on the current (private) session bus and X display.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dunst -config "$here/dunstrc" >"${TMPDIR:-/tmp}/quillpost-dunst-$$.log" 2>&1 &
dunst_pid=$!
trap 'kill "$dunst_pid" 2>/dev/null || true' EXIT
# The bus tells when dunst owns the name; asking it starts nothing.
for _ in $(seq 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
       grep -q 'boolean true'; then
    exec_status=0
    "$@" || exec_status=$?
    exit "$exec_status"
  fi
  kill -0 "$dunst_pid" 2>/dev/null || { cat "${TMPDIR:-/tmp}/quillpost-dunst-$$.log" >&2; exit 1; }
  sleep 0.05
done
echo "with_dunst.sh: dunst did not take the bus name" >&2
exit 1
