#!/usr/bin/env bash
# End-to-end test of the Debian packages that ./package made: each is unpacked with dpkg -x into
# one throwaway folder, laid out as an install would lay it out, and checked there: its control
# fields, its files, the programs run from there, and the menu entries, AppStream metadata and
# manual pages through desktop-file-validate, appstreamcli and mandoc.
# Usage: contents_e2e.sh PACKAGES_DIR PACKAGE_LIST VERSION SOURCE_DIR
#   PACKAGE_LIST: a line "PROGRAM<tab>PACKAGE" for every packaged program.
set -uo pipefail
packages=$(realpath "$1") list=$(realpath "$2") version=$3 source=$(realpath "$4")
root=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$root" "$work"' EXIT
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

# --- Control fields and files of each package
programs=()
while IFS=$'\t' read -r program package; do
  [ -n "$program" ] || continue
  programs+=("$program")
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
  # A package holds its own program and no other.
  binaries=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -E '^\./usr/bin/.' | tr '\n' ' ')
  [ "$binaries" = "./usr/bin/$program " ] || fail "$package: programs in usr/bin: $binaries"
  dpkg-deb -x "$deb" "$root" || fail "$package: dpkg -x failed"
  for file in usr/bin/$program usr/share/man/man1/$program.1.gz usr/share/doc/$package/copyright \
              usr/share/doc/$package/changelog.gz; do
    [ -f "$root/$file" ] || fail "$package: no /$file"
  done
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$root/usr/share/doc/$package/copyright" || fail "$package: copyright is not in the machine-readable format"
  head=$(zcat "$root/usr/share/doc/$package/changelog.gz" | sed -n 1p)
  [[ $head == "midi-data-toolkit ($version) "* ]] || fail "$package: changelog begins '$head'"
done < "$list"
# Every program of the source tree (a top folder with a CMakeLists.txt of its own) is packaged.
for folder in "$source"/*/CMakeLists.txt; do
  program=$(basename "$(dirname "$folder")")
  [ "$program" = packaging ] && continue
  [[ " ${programs[*]} " == *" $program "* ]] || fail "$program is not packaged (packaged: ${programs[*]})"
done
bin=$root/usr/bin
cd "$work" || exit 1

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
  demo=$source/heptapak/demo/demo-8bit.syx
  "$bin/heptapak" --8to7 "$demo" demo-7bit.syx 2>heptapak.err || fail "heptapak --8to7: $(cat heptapak.err)"
  [ "$(stat -c %s demo-7bit.syx 2>/dev/null)" = 4882 ] || fail "heptapak --8to7: the 7-bit bank is not 4882 bytes"
  "$bin/heptapak" --7to8 demo-7bit.syx demo-back.syx 2>heptapak.err || fail "heptapak --7to8: $(cat heptapak.err)"
  cmp -s "$demo" demo-back.syx || fail "heptapak: the round trip of demo-8bit.syx differs from it"
  [ "$("$bin/heptapak" --version)" = "heptapak (MIDI data toolkit) $version" ] \
    || fail "heptapak --version: '$("$bin/heptapak" --version)'"
fi

if [ -x "$bin/upgrade" ]; then
  "$bin/upgrade" --help >help.out 2>&1 || fail "upgrade --help: exit status $?"
  grep -q '^usage: upgrade \[IMAGES_DIR\]' help.out || fail "upgrade --help: no usage: $(cat help.out)"
  [ "$("$bin/upgrade" --version)" = "upgrade (MIDI data toolkit) $version" ] \
    || fail "upgrade --version: '$("$bin/upgrade" --version)'"
fi

if [ -x "$bin/stripread" ]; then
  "$bin/stripread" --help >help.out 2>&1 || fail "stripread --help: exit status $?"
  shown=$("$bin/stripread" --version)
  grep -qF "$version" <<<"$shown" || fail "stripread --version: '$shown'"
fi

# --- Manual pages: lint-free, and naming every option that the program's help names
for program in "${programs[@]}"; do
  page=$root/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || continue
  mandoc -T lint -W warning "$page" >lint.out 2>&1 || fail "$program.1: mandoc -T lint: $(cat lint.out)"
  mandoc -T ascii "$page" | col -b >page.txt
  case $program in
    stripwave) "$bin/stripwave" >help.out 2>&1 ;;
    *) "$bin/$program" --help >help.out 2>&1 ;;
  esac
  for option in $(options_in <help.out); do
    grep -qF -- "$option" page.txt || fail "$program.1 does not name the option $option of its help"
  done
done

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
