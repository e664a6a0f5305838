#!/usr/bin/env bash
# End-to-end test of the Debian packages that ./package made: each is unpacked with dpkg -x into
# one throwaway folder, laid out as an install would lay it out, and checked there: its control
# fields, its files, the programs run from there and their hardening, the menu entries, AppStream
# metadata and manual pages through desktop-file-validate, appstreamcli, mandoc and man, and the
# README's word on the packages.
# Usage: contents_e2e.sh PACKAGES_DIR PACKAGE_LIST VERSION SOURCE_DIR
#   PACKAGE_LIST: a line "PROGRAM<tab>PACKAGE<tab>COMMAND" for every packaged program.
set -uo pipefail
packages=$(realpath "$1") list=$(realpath "$2") version=$3 source=$(realpath "$4")
root=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$root" "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# png_size FILE: "WIDTHxHEIGHT" from the PNG header.
png_size() {
  local b
  read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(((b[0] << 24) + (b[1] << 16) + (b[2] << 8) + b[3]))x$(((b[4] << 24) + (b[5] << 16) + (b[6] << 8) + b[7]))"
}

# The option words that a help text names: words that begin with a hyphen after a space or a
# bracket. "-options" is the placeholder of stripwave's usage line.
options_in() {
  grep -oE '(^|[[:space:][])--?[[:alnum:]][[:alnum:]-]*' | sed -E 's/^[[:space:][]//' | grep -vx -- '-options' | sort -u
}

# field DEB FIELD: the value of a control field.
field() { dpkg-deb -f "$1" "$2"; }

# --- Control fields and files of each package
programs=() packages_made=() fortified=()
declare -A command_of
while IFS=$'\t' read -r program package command; do
  [ -n "$program" ] || continue
  programs+=("$program")
  packages_made+=("$package")
  command_of[$program]=$command
  debs=("$packages/${package}_${version}_"*.deb)
  deb=${debs[0]}
  if [ ! -f "$deb" ]; then
    fail "$package: no ${package}_${version}_*.deb in $packages"
    continue
  fi
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$package: field Package is $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$package: field Version is $(dpkg-deb -f "$deb" Version)"
  [ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "$package: field Section is $(dpkg-deb -f "$deb" Section)"
  # dpkg-shlibdeps computed the dependencies from the binary: at least the C library.
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *libc6* ]] || fail "$package: Depends lacks libc6: '$depends'"
  # Programs whose interface is the same on every architecture.
  [ "$(field "$deb" Multi-Arch)" = foreign ] || fail "$package: field Multi-Arch is '$(field "$deb" Multi-Arch)'"
  # A package holds its own program and no other.
  binaries=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -E '^\./usr/bin/.' | tr '\n' ' ')
  [ "$binaries" = "./usr/bin/$command " ] || fail "$package: programs in usr/bin: $binaries"
  dpkg-deb -x "$deb" "$root" || fail "$package: dpkg -x failed"
  for file in usr/bin/$command usr/share/man/man1/$command.1.gz usr/share/doc/$package/copyright \
              usr/share/doc/$package/changelog.gz usr/share/doc/$package/README; do
    [ -f "$root/$file" ] || fail "$package: no /$file"
  done
  # The README tells how to run the program, by the name that is installed.
  grep -qE "^ +$command( |\$)" "$root/usr/share/doc/$package/README" 2>/dev/null \
    || fail "$package: README shows no command line of $command"
  # Debian's usual hardening: PIE, stack protector, full RELRO. Control flow protection is not
  # among Debian 12's flags. Fortified functions are looked for in all programs together below:
  # a program whose every memcpy has a size unknown when compiled has none to show.
  hardening-check --nocfprotection --nofortify "$root/usr/bin/$command" >hardening.out 2>&1 \
    || fail "$package: $(cat hardening.out)"
  hardening-check --nocfprotection "$root/usr/bin/$command" | grep -q 'Fortify Source functions: yes' \
    && fortified+=("$command")
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$root/usr/share/doc/$package/copyright" || fail "$package: copyright is not in the machine-readable format"
  head=$(zcat "$root/usr/share/doc/$package/changelog.gz" | sed -n 1p)
  [[ $head == "midi-data-toolkit ($version) "* ]] || fail "$package: changelog begins '$head'"
done < "$list"
# _FORTIFY_SOURCE reached the build: some program calls the checked string and memory functions.
[ ${#fortified[@]} -gt 0 ] || fail "no program calls a fortified function: built without _FORTIFY_SOURCE?"
# The changelog, the same in every package, names every package.
for package in "${packages_made[@]}"; do
  zcat "$root/usr/share/doc/$package/changelog.gz" 2>/dev/null | grep -qw -- "$package" \
    || fail "$package: the changelog does not name $package"
done
# Every program of the source tree (a top folder with a CMakeLists.txt of its own, other than
# the packaging, the libraries common/ and strip/ that the programs share, and the web page,
# which ./package zips apart) is packaged.
for folder in "$source"/*/CMakeLists.txt; do
  program=$(basename "$(dirname "$folder")")
  case $program in packaging | common | strip | web) continue ;; esac
  [[ " ${programs[*]} " == *" $program "* ]] || fail "$program is not packaged (packaged: ${programs[*]})"
done
bin=$root/usr/bin

# --- Relations: the wizard's Japanese pages need a Japanese font, its MIDI may go through JACK.
upgrade_deb=$(ls "$packages"/midi-firmware-upgrade_"${version}"_*.deb 2>/dev/null | head -1)
if [ -n "$upgrade_deb" ]; then
  [[ $(field "$upgrade_deb" Recommends) == fonts-ipafont-gothic* ]] \
    || fail "midi-firmware-upgrade: Recommends is '$(field "$upgrade_deb" Recommends)'"
  suggests=$(field "$upgrade_deb" Suggests)
  [[ $suggests == *jackd2* && $suggests == *pipewire-jack* ]] || fail "midi-firmware-upgrade: Suggests is '$suggests'"
  readme=$root/usr/share/doc/midi-firmware-upgrade/README
  for advice in 'adduser $USER audio' 'jackd -S' 'pw-jack midi-firmware-upgrade' 'fonts-ipafont-gothic'; do
    grep -qF -- "$advice" "$readme" || fail "midi-firmware-upgrade: README lacks '$advice'"
  done
fi

# --- The README of the sources: its package table and remove command know every package.
for program in "${programs[@]}"; do
  package=$(awk -F'\t' -v p="$program" '$1 == p {print $2}' "$list")
  grep -qE "^\| \`$program\` \| \`$package\` \|" "$source/README.md" \
    || fail "README.md: no row for $program in the package table"
  grep -E '^sudo apt remove ' "$source/README.md" | grep -qw -- "$package" \
    || fail "README.md: the remove command leaves $package installed"
done

# --- The programs, run from the unpacked tree
if [ -x "$bin/stripwave" ]; then
  # Quotes in a description reach the package as they are written.
  description=$(dpkg-deb -f "$packages/stripwave_${version}_"*.deb Description)
  grep -qF '(a "bin" file' <<<"$description" || fail "stripwave: Description lost its quotes: $description"
  "$bin/stripwave" -gimmelist >list.out 2>&1 || fail "stripwave -gimmelist: exit status $?"
  entries=$(grep -cE '^#[0-9]{3}: [[:graph:]]+$' list.out)
  [ "$entries" -eq 216 ] || fail "stripwave -gimmelist listed $entries entries, not 216"
  grep -q '^Orvanta Strimelo BIN to WAVe encoder (and more) v1\.12\.$' list.out || fail "stripwave: no banner"
fi

if [ -x "$bin/heptapak" ]; then
  demo=$root/usr/share/doc/heptapak/examples/demo-8bit.syx
  cmp -s "$source/heptapak/demo/demo-8bit.syx" "$demo" || fail "heptapak: no example bank $demo"
  "$bin/heptapak" --8to7 "$demo" demo-7bit.syx 2>heptapak.err || fail "heptapak --8to7: $(cat heptapak.err)"
  [ "$(stat -c %s demo-7bit.syx 2>/dev/null)" = 4882 ] || fail "heptapak --8to7: the 7-bit bank is not 4882 bytes"
  "$bin/heptapak" --7to8 demo-7bit.syx demo-back.syx 2>heptapak.err || fail "heptapak --7to8: $(cat heptapak.err)"
  cmp -s "$demo" demo-back.syx || fail "heptapak: the round trip of demo-8bit.syx differs from it"
  [ "$("$bin/heptapak" --version)" = "heptapak (MIDI data toolkit) $version" ] \
    || fail "heptapak --version: '$("$bin/heptapak" --version)'"
fi

if [ -x "$bin/midi-firmware-upgrade" ]; then
  "$bin/midi-firmware-upgrade" --help >help.out 2>&1 || fail "midi-firmware-upgrade --help: exit status $?"
  grep -q '^usage: midi-firmware-upgrade \[IMAGES_DIR\]' help.out \
    || fail "midi-firmware-upgrade --help: no usage: $(cat help.out)"
  grep -qE '(^|[[:space:]])upgrade --' help.out && fail "midi-firmware-upgrade --help names another command: $(cat help.out)"
  [ "$("$bin/midi-firmware-upgrade" --version)" = "midi-firmware-upgrade (MIDI data toolkit) $version" ] \
    || fail "midi-firmware-upgrade --version: '$("$bin/midi-firmware-upgrade" --version)'"
fi

if [ -x "$bin/stripread" ]; then
  "$bin/stripread" --help >help.out 2>&1 || fail "stripread --help: exit status $?"
  shown=$("$bin/stripread" --version)
  grep -qF "$version" <<<"$shown" || fail "stripread --version: '$shown'"
fi

# --- Manual pages: lint-free, headed as man shows them with the toolkit and no "BSD", and
# naming every option that the program's help names
for program in "${programs[@]}"; do
  command=${command_of[$program]}
  page=$root/usr/share/man/man1/$command.1.gz
  [ -f "$page" ] || continue
  mandoc -T lint -W warning "$page" >lint.out 2>&1 || fail "$command.1: mandoc -T lint: $(cat lint.out)"
  MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx >page.txt
  title=$(sed -n 1p page.txt) footer=$(grep . page.txt | tail -1)
  [[ $title == "${command^^}(1) "* && $title != *BSD* ]] || fail "$command.1: man heads it '$title'"
  [[ $footer == "MIDI data toolkit $version "* && $footer != *BSD* ]] || fail "$command.1: man's footer is '$footer'"
  "$bin/$command" --help >help.out 2>&1
  for option in $(options_in <help.out); do
    grep -qF -- "$option" page.txt || fail "$command.1 does not name the option $option of its help"
  done
  cp page.txt "$program.page"
done
# Exit statuses and limits that the pages state, against the programs.
if [ -x "$bin/stripwave" ]; then
  printf 'card' >card.wav
  "$bin/stripwave" card.wav >overwrite.out 2>&1
  status=$?
  grep -qF 'would overwrite the source bin' overwrite.out && [ $status -eq 1 ] \
    || fail "stripwave card.wav: exit status $status: $(cat overwrite.out)"
  sed -n '/^EXIT STATUS/,/^EXAMPLES/p' stripwave.page | tr -s ' \n' ' ' >exit.txt
  grep -qF 'card.wav' exit.txt || fail "stripwave.1: exit status 1 leaves out card.wav"
  "$bin/stripwave" -gimmelist >/dev/full 2>full.err
  status=$?
  [ $status -eq 28 ] || fail "stripwave -gimmelist >/dev/full: exit status $status"
  grep -qF 'standard output' exit.txt && grep -qw 28 exit.txt \
    || fail "stripwave.1: no word on the write error of standard output"
fi
if [ -x "$bin/stripread" ] && [ -x "$bin/stripwave" ]; then
  # A 6000 Hz recording of a slow swipe decodes (without the zero padding, which would leave the
  # image's length unsure and the exit status 4).
  printf 'A card image read back at 6000 Hz.\n' >slow.bin
  "$bin/stripwave" slow.bin -32k -slowest -noemptytrail >/dev/null 2>&1 && sox slow.wav -r 6000 slow6k.wav 2>sox.err \
    || fail "could not make a 6000 Hz recording: $(cat sox.err)"
  "$bin/stripread" -o slow6k.bin slow6k.wav >stripread.out 2>&1 && cmp -s slow.bin slow6k.bin \
    || fail "stripread did not read the 6000 Hz recording: $(cat stripread.out)"
  for lowest in $(tr -s ' \n' ' ' <stripread.page | grep -oE 'from [0-9]+ Hz up' | grep -oE '[0-9]+'); do
    [ "$lowest" -le 6000 ] || fail "stripread.1 reads only from $lowest Hz up, but a 6000 Hz recording decodes"
  done
fi

# --- Menu entries, their icons, and AppStream metadata
desktops=("$root"/usr/share/applications/*.desktop)
[ ${#desktops[@]} -ge 2 ] && [ -f "${desktops[0]}" ] || fail "fewer than two desktop entries: ${desktops[*]}"
for desktop in "${desktops[@]}"; do
  [ -f "$desktop" ] || continue
  name=$(basename "$desktop")
  desktop-file-validate "$desktop" >validate.out 2>&1 || fail "$name: $(cat validate.out)"
  [ -s validate.out ] && fail "$name: desktop-file-validate: $(cat validate.out)"
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$bin/$exec" ] || fail "$name: Exec=$exec is no packaged program"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  icons=$root/usr/share/icons/hicolor
  grep -q '<svg' "$icons/scalable/apps/$icon.svg" 2>/dev/null || fail "$name: no SVG icon $icon"
  for size in 16 32 48 64 128 256; do
    png=$icons/${size}x${size}/apps/$icon.png
    if [ -f "$png" ]; then
      [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png")"
    else
      fail "$name: no ${size}x${size} icon $icon.png"
    fi
  done
  metainfo=$root/usr/share/metainfo/${name%.desktop}.metainfo.xml
  if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" >validate.out 2>&1 || fail "$(basename "$metainfo"): $(cat validate.out)"
    grep -qF "<launchable type=\"desktop-id\">$name</launchable>" "$metainfo" \
      || fail "$(basename "$metainfo") does not launch $name"
    newest=$(grep -m1 -oE '<release version="[^"]+"' "$metainfo")
    [ "$newest" = "<release version=\"$version\"" ] || fail "$(basename "$metainfo"): newest release is $newest"
  else
    fail "$name: no AppStream metadata ${name%.desktop}.metainfo.xml"
  fi
done

[ $failures -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all checks passed for: ${programs[*]}"
