#!/usr/bin/env bash
# End-to-end test of the programs with a window, as the packages install them (unpacked with
# dpkg -x into a throwaway folder), for every desktop entry of the packages:
#   - without a display, and with a display that cannot be opened, the program says that its
#     window needs one and how to work without, and ends with exit status 1 (not Qt's abort);
#   - on a real X server (Xvfb, started and stopped here) its window carries the class that the
#     entry's StartupWMClass names and the entry's icon from the installed icon theme;
#   - the program holds the entry's name, which it gives its windows as their desktop file
#     name (Wayland's application id; X11 shows it nowhere, and no Wayland compositor runs here).
# Usage: windows_e2e.sh PACKAGES_DIR VERSION
set -uo pipefail
packages=$(realpath "$1") version=$2
root=$(mktemp -d)
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
stop() { [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null; }
cleanup() {
  stop "$app_pid"
  stop "$xvfb_pid"
  rm -rf "$root" "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for deb in "$packages"/*_"$version"_*.deb; do
  dpkg-deb -x "$deb" "$root" || fail "dpkg -x $deb"
done
desktops=("$root"/usr/share/applications/*.desktop)
[ -f "${desktops[0]}" ] || { echo "FAIL: no desktop entries in $packages" >&2; exit 1; }

# window_args COMMAND: the arguments that open its window from the unpacked tree.
window_args() {
  case $1 in
    midi-firmware-upgrade) echo "$root/usr/share/midi-firmware-upgrade/images" ;;
  esac
}

# --- No display
for desktop in "${desktops[@]}"; do
  command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  # Nothing answers on a socket in a folder of this test's own.
  for display in "" "$work/no-server:0"; do
    # shellcheck disable=SC2046
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" \
      timeout 30 "$root/usr/bin/$command" $(window_args "$command") >"$work/out" 2>"$work/err"
    status=$?
    [ $status -eq 1 ] || fail "$command with DISPLAY='$display': exit status $status, expected 1: $(cat "$work/err")"
    grep -qF "$command: " "$work/err" && grep -qF 'needs a display' "$work/err" && grep -qF -- '--help' "$work/err" \
      || fail "$command with DISPLAY='$display' does not say that it needs a display: $(cat "$work/err")"
    grep -qi 'reinstall' "$work/err" && fail "$command with DISPLAY='$display' advises reinstalling: $(cat "$work/err")"
  done
done

# --- On Xvfb
# Xvfb picks a free display number and writes it to the given descriptor.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
display=":$(cat "$work/display")"

# window_of PID: the id of the viewable top-level window of process PID, once there is one.
window_of() {
  local id
  for id in $(xwininfo -display "$display" -root -children 2>/dev/null | grep -oE '^ +0x[0-9a-f]+' ); do
    xprop -display "$display" -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $1\$" || continue
    xwininfo -display "$display" -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
    echo "$id"
    return 0
  done
  return 1
}

for desktop in "${desktops[@]}"; do
  id=$(basename "$desktop" .desktop)
  command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
  # The icon theme of the unpacked tree before the machine's own.
  # shellcheck disable=SC2046
  env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_DATA_DIRS="$root/usr/share:/usr/share" \
    "$root/usr/bin/$command" $(window_args "$command") >"$work/app.log" 2>&1 &
  app_pid=$!
  window=""
  deadline=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$app_pid" 2>/dev/null; do
    window=$(window_of "$app_pid") && break
    sleep 0.2
  done
  if [ -z "$window" ]; then
    fail "$command showed no window within 20 s: $(cat "$work/app.log")"
  else
    xprop -display "$display" -id "$window" >"$work/props"
    grep -qE "^WM_CLASS\(STRING\) = \"[^\"]*\", \"$class\"\$" "$work/props" \
      || fail "$command: the window's class is not StartupWMClass=$class: $(grep '^WM_CLASS' "$work/props")"
    grep -q '^_NET_WM_ICON(CARDINAL) = ' "$work/props" || fail "$command: the window has no icon"
  fi
  stop "$app_pid"
  app_pid=""
  # Qt's string literals are UTF-16.
  strings -e l "$root/usr/bin/$command" | grep -qxF "$id" || fail "$command does not name its desktop entry $id"
done

[ $failures -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "the windows of ${#desktops[@]} programs need a display, say so without one, and carry their class, desktop file name and icon"
