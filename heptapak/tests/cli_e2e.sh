#!/usr/bin/env bash
# End-to-end test of heptapak's command-line form: runs the built program on files in a
# temporary folder, the way a script would, and compares the files it writes byte for byte.
# Usage: cli_e2e.sh PATH_TO_HEPTAPAK
set -uo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run NAME EXPECTED_STATUS ARGS...: runs heptapak, keeps its output in NAME.out / NAME.err.
# A run that hangs (on a named pipe, say) is stopped and fails with status 124.
run() {
  local name=$1 expected=$2; shift 2
  timeout 60 "$exe" "$@" >"$name.out" 2>"$name.err"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$name: exit status $status, expected $expected ($(cat "$name.err"))"
}

# has NAME STREAM TEXT: the output stream (out or err) of run NAME contains TEXT.
has() { grep -qF -- "$3" "$1.$2" || fail "$1: standard $2 lacks '$3': $(cat "$1.$2")"; }

# bytes HEX...: writes the bytes given in hex to standard output.
bytes() { for b in "$@"; do printf "\\x$b"; done; }

bytes F0 7D 00 7F 00 10 20 00 3F 40 7F 80 BF C0 FF 11 22 F7 > plain.syx
{ bytes F0 7D 00 7F 00 10 20 00 3F 40 50 7F 50 40 60 7F 60 40 70 7F 70 11 22 F7
  head -c $((4882 - 24)) /dev/zero; } > packed.expected

run help 0 --help
has help out "--8to7 IN OUT"
has help out "--7to8 IN OUT"
[ -s help.err ] && fail "help: wrote to standard error"

run version 0 --version
grep -qxE 'heptapak \(MIDI data toolkit\) [0-9]+\.[0-9]+\.[0-9]+' version.out \
  || fail "version: standard out is '$(cat version.out)'"
has help out "--version"

run unknown 2 --frobnicate
has unknown err "unknown command line"
has unknown err "Usage:"
run missing_out 2 --8to7 plain.syx
has missing_out err "--8to7 needs IN and OUT"
run extra_argument 2 --8to7 plain.syx out.syx more.syx
has extra_argument err "too many arguments"
[ -e out.syx ] && fail "extra_argument: wrote out.syx"

# Standard output into a full device: what it should have shown is lost, so the run says so
# on standard error and fails; a conversion prints nothing there and still succeeds.
run_to_full() {
  local name=$1 expected=$2; shift 2
  "$exe" "$@" >/dev/full 2>"$name.err"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$name: exit status $status, expected $expected ($(cat "$name.err"))"
}
run_to_full help_full 1 --help
has help_full err "heptapak: write error: No space left on device"
run_to_full pack_full 0 --8to7 plain.syx full.syx
cmp -s full.syx packed.expected || fail "pack_full: full.syx differs from the expected 4882 bytes"
[ -s pack_full.err ] && fail "pack_full: wrote to standard error: $(cat pack_full.err)"

# A round trip: 8-bit to 7-bit and back gives the bank again.
run pack 0 --8to7 plain.syx packed.syx
cmp -s packed.syx packed.expected || fail "pack: packed.syx differs from the expected 4882 bytes"
[ -s pack.err ] && fail "pack: wrote to standard error: $(cat pack.err)"
run unpack 0 --7to8 packed.syx unpacked.syx
cmp -s unpacked.syx plain.syx || fail "unpack: unpacked.syx differs from plain.syx"

# OUT that is IN itself, under any of its names, is refused before anything is written: the
# same name, ./name, the full path, a hard link, a symbolic link either way.
cp plain.syx self.syx
ln self.syx self-hard.syx
ln -s self.syx self-link.syx
for pair in "self.syx self.syx" "self.syx ./self.syx" "self.syx $work/self.syx" "self.syx self-hard.syx" \
            "self.syx self-link.syx" "self-link.syx self.syx"; do
  read -r in out <<<"$pair"
  run self 1 --8to7 "$in" "$out"
  has self err "heptapak: Cannot save \"$out\": it would replace the input file \"$in\"; name another OUT."
  for name in self.syx self-hard.syx; do
    cmp -s "$name" plain.syx || fail "self ($in -> $out): $name was changed"
  done
  cp plain.syx self.syx
done
[ -L self-link.syx ] || fail "self: self-link.syx is no longer a symbolic link"

# A byte that cannot be decoded is skipped with a warning; the result is still written.
bytes F0 7D 00 7F 00 10 20 12 C5 9A F7 > odd.syx
run odd 0 --7to8 odd.syx odd.out.syx
has odd err "warning"
has odd err "at position 9"
bytes F0 7D 00 7F 00 10 20 12 00 9A F7 > odd.expected
cmp -s odd.out.syx odd.expected || fail "odd: odd.out.syx differs from the expected bytes"

# Failures: a message naming the file and the reason, exit status 1, and the output file
# untouched.
echo "keep me" > keep.syx
run no_input 1 --8to7 nothing.syx keep.syx
has no_input err "Cannot open \"nothing.syx\": No such file or directory."
head -c 100 /dev/zero | tr '\0' 'A' > noeox.syx
run no_eox_pack 1 --8to7 noeox.syx keep.syx
has no_eox_pack err "no End of Exclusive (F7) found"
run no_eox_unpack 1 --7to8 noeox.syx keep.syx
has no_eox_unpack err "no End of Exclusive (F7) found"
# IN that is not a regular file is refused before anything is read.
mkfifo pipe.syx
mkdir folder.syx
for pair in "pipe.syx a named pipe, not a file" "/dev/null not a regular file" "folder.syx Is a directory"; do
  read -r in reason <<<"$pair"
  run special 1 --7to8 "$in" keep.syx
  has special err "heptapak: Cannot open \"$in\": $reason."
done
head -c 32767 /dev/zero > huge.syx
run too_long 1 --8to7 huge.syx keep.syx
has too_long err "32766"
bytes F0 7D 00 7F 00 > short.syx
run short 1 --7to8 short.syx keep.syx
has short err "too short for its seven-byte header"
# Six bytes that end in F7: the F7 is the header's own last byte, so the bank is too short,
# not one without a terminator.
bytes F0 7E 7F 06 01 F7 > six.syx
for direction in 8to7 7to8; do
  run "six_$direction" 1 "--$direction" six.syx keep.syx
  has "six_$direction" err "heptapak: \"six.syx\": Cannot convert the bank: it is too short for its seven-byte header."
done
[ "$(cat keep.syx)" = "keep me" ] || fail "keep.syx was changed by a failed run"
run no_folder 1 --8to7 plain.syx missing/out.syx
has no_folder err "Cannot create \"missing/out.syx\""

leftovers=$(find . -name '*.syx.*' -o -name '.*.syx*' | head -5)
[ -z "$leftovers" ] || fail "temporary files left behind: $leftovers"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all command-line checks passed"
