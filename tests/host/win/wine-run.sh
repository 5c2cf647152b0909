#!/usr/bin/env bash
# wine-run.sh WINE PROGRAM [ARGS...]: runs a Windows test program under wine.
# Now and then wine fails to start a process and exits at once, before the test program has begun
# (GoogleTest's "[==========]" line); such a start is tried once more, so a run does not fail by
# luck. A program that began and then failed is never run again: its failure stands.
wine=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$wine" "$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
if [[ $status -ne 0 ]] && ! grep -q '^\[==========\]' "$out"; then
  echo "wine-run: wine exited with $status before $(basename "$1") began; once more" >&2
  sleep 1
  "$wine" "$@"
  status=$?
fi
exit "$status"
