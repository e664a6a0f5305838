#!/usr/bin/env bash
# End-to-end test: the installed upgrade finds its installed demo images folder. The upgrade
# package, unpacked, is laid over /usr by an overlay mount in a mount namespace of this test's
# own (the machine's /usr stays as it is), so the program runs as /usr/bin/COMMAND with its data
# under /usr/share, where it was compiled to look. COMMAND --send without a folder then reads
# the demo folder's common.txt and data file and stops at opening an output that does not exist.
# Exit status 77 (skipped) where the machine refuses the namespace or the mount.
# Usage: installed_upgrade_e2e.sh PACKAGES_DIR PACKAGE VERSION COMMAND
set -uo pipefail
packages=$1 package=$2 version=$3 command=$4
debs=("$packages/${package}_${version}_"*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "FAIL: no ${package}_${version}_*.deb in $packages" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg -x $deb" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ] && ! unshare --user --map-root-user true 2>/dev/null; then
  echo "skipped: mounting over /usr needs root or user namespaces" >&2
  exit 77
fi
userns=()
[ "$(id -u)" -eq 0 ] || userns=(--user --map-root-user)
# An output number far beyond any list, so that nothing is ever sent anywhere.
run_installed() {
  unshare "${userns[@]}" --mount -- bash -c '
    mount --make-rprivate / &&
    mount -t overlay overlay -o "lowerdir=$1/usr:/usr" /usr || exit 77
    [ ! -e /usr/bin/images ] || { echo "/usr/bin/images exists" >&2; exit 3; }
    cd / && LC_ALL=C "/usr/bin/$2" --send --port 4000000' _ "$root" "$command"
}
run_installed >"$root/out" 2>"$root/err"
status=$?
if [ $status -eq 77 ]; then
  echo "skipped: the machine refuses an overlay mount over /usr in a mount namespace: $(cat "$root/err")" >&2
  exit 77
fi

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
images=/usr/share/$package/images
[ $status -eq 1 ] || fail "$command --send: exit status $status, expected 1"
grep -qF "Upgrade data: $images/upgrade.mid (" "$root/out" || fail "$command --send did not read $images/upgrade.mid"
grep -qF "MIDI output 4000000" "$root/err" || fail "$command --send did not get as far as opening the output"
[ $failures -eq 0 ] || { echo "standard output: $(cat "$root/out")" >&2; echo "standard error: $(cat "$root/err")" >&2; exit 1; }
echo "the installed $command read its demo images folder $images"
