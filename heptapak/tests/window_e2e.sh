#!/usr/bin/env bash
# End-to-end test: the built program without arguments opens its window "Form1" on a real
# X server (Xvfb) and keeps running until it is closed. Stops only what it started.
# Usage: window_e2e.sh PATH_TO_HEPTAPAK
set -uo pipefail
exe=$1
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the given descriptor.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }

display=":$(cat "$work/display")"
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$exe" >"$work/app.log" 2>&1 &
app_pid=$!
# The window counts as shown once the X server has a viewable window named "Form1"; a
# program that hangs before that, or ends, fails within the time limit.
shown=""
deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ]; do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    wait "$app_pid"
    echo "FAIL: heptapak ended with status $? instead of showing its window: $(cat "$work/app.log")" >&2
    app_pid=""
    exit 1
  fi
  if xwininfo -display "$display" -name Form1 2>/dev/null | grep -q "Map State: IsViewable"; then
    shown=yes
    break
  fi
  sleep 0.1
done
[ -n "$shown" ] || { echo "FAIL: no window named Form1 appeared within 10 s: $(cat "$work/app.log")" >&2; exit 1; }
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || { echo "FAIL: heptapak ended right after showing its window" >&2; app_pid=""; exit 1; }
echo "the window is up"
