# Sourced by ./package-windows after deps.sh: what the zip and the installer carry beside the
# programs and their DLLs (the licences, where each library's source is, the Start-menu icons),
# and the steps that make both the same bit for bit whenever they are built from one commit.
# Expects ROOT to be the repository's top folder.

# to_crlf: standard input with Windows line ends, for the texts a user opens in Notepad.
to_crlf() {
  sed 's/\r$//; s/$/\r/'
}

# copy_licence FILE DEST: copies FILE as DEST, ".txt" added where its name has no such ending,
# so that Windows opens it.
copy_licence() {
  local dest=$2
  [[ $dest == *.txt ]] || dest=$dest.txt
  cp -L "$1" "$dest"
}

# source_licences FOLDER DEST: the licence texts of Debian's unpacked source FOLDER into DEST:
# its debian/copyright and the upstream licence files at its top (COPYING*, LICENSE*,
# LICENCE*, LICENSES/*).
source_licences() {
  local folder=$1 dest=$2 file
  mkdir -p "$dest"
  copy_licence "$folder/debian/copyright" "$dest/copyright"
  for file in "$folder"/COPYING* "$folder"/LICENSE* "$folder"/LICENCE* "$folder"/LICENSES/*; do
    [ -f "$file" ] && copy_licence "$file" "$dest/$(basename "$file")"
  done
  return 0
}

# package_licences PACKAGE DEST: the licence texts of the installed Debian package PACKAGE into
# DEST: its copyright file and the common licences (/usr/share/common-licenses) it names.
package_licences() {
  local copyright=/usr/share/doc/$1/copyright dest=$2 licence
  mkdir -p "$dest"
  copy_licence "$copyright" "$dest/copyright"
  for licence in $(grep -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]' "$copyright" | sort -u); do
    [ -f "$licence" ] && copy_licence "$licence" "$dest/$(basename "$licence")"
  done
  return 0
}

# dll_sources ORIGINS QT_DIR SNDFILE_DIR: "PACKAGE VERSION DLL FROM" lines: the Debian source
# package and version each DLL was built from. ORIGINS lists "DLL FOLDER" lines, the folder
# each DLL was copied from. Those below QT_DIR and SNDFILE_DIR were built here from Debian's
# sources (deps.sh; FROM is "source"), the codecs linked into libsndfile's DLL with it; the
# others come from Debian's MinGW-w64 packages (FROM is the binary package).
dll_sources() {
  local origins=$1 qt=$2 sndfile=$3 dll dir package version binary
  while read -r dll dir; do
    case $dir in
      "$qt"/*)
        echo "qt6-base $(windows_qt_version) $dll source" ;;
      "$sndfile"/*)
        windows_sndfile_versions | sed "s/\$/ $dll source/" ;;
      *)
        binary=$(dpkg-query -S "$dir/$dll" | cut -d: -f1) &&
        dpkg-query -W -f="\${source:Package} \${source:Version} $dll $binary\n" "$binary" ;;
    esac || return 1
  done <"$origins"
}

# add_licences STAGE SOURCES: the licence texts of every package of SOURCES (dll_sources'
# lines) into STAGE/licences/PACKAGE.
add_licences() {
  local stage=$1 package version from folder
  while read -r package version from; do
    if [ "$from" = source ]; then
      folder=$(fetch_debian_source "$package" "$version") &&
      source_licences "$folder" "$stage/licences/$package"
    else
      package_licences "$from" "$stage/licences/$package"
    fi || return 1
  done < <(awk '{ print $1, $2, $4 }' "$2" | LC_ALL=C sort -u)
}

# sources_text SOURCES: the text of SOURCES.txt, which says for each Debian source package of
# SOURCES (dll_sources' lines) its version, its DLLs and how to fetch it.
sources_text() {
  echo "Where the source of each program and library in this folder is"
  echo "================================================================"
  echo
  echo "The programs (upgrade.exe, stripwave.exe, stripread.exe, heptapak.exe) are the MIDI data"
  echo "toolkit's, under the MIT licence (LICENSE.txt), from commit $(git -C "$ROOT" rev-parse HEAD)."
  echo
  echo "Every DLL beside them was built from a source package of Debian 12 (bookworm), whose"
  echo "source is in Debian's archive (https://deb.debian.org/debian, every version also at"
  echo "https://snapshot.debian.org) and is fetched on Debian with the apt-get source command"
  echo "given. Ogg, FLAC, Vorbis and Opus are linked into libsndfile's DLL. The licence texts of"
  echo "each package are in licences\\PACKAGE\\."
  LC_ALL=C sort -u "$1" | awk '
    { key = $1 " " $2; if (!(key in dlls)) order[n++] = key; dlls[key] = dlls[key] " " $3 }
    END {
      for (i = 0; i < n; i++) {
        split(order[i], p, " ")
        printf "\n%s %s\n  DLLs:   %s\n  source: apt-get source %s=%s\n", p[1], p[2], substr(dlls[order[i]], 2), p[1], p[2]
      }
    }'
}

# add_icons STAGE: the Start-menu icons of the wizard and heptapak (icons/upgrade.ico and
# icons/heptapak.ico), drawn from the icons of the Linux packages at Windows' sizes, the
# largest kept as PNG as Windows reads it.
add_icons() {
  local stage=$1 work program size
  work=$(mktemp -d)
  mkdir -p "$stage/icons"
  for program in upgrade heptapak; do
    for size in 16 24 32 48 256; do
      rsvg-convert -w "$size" -h "$size" "$ROOT/packaging/icons/$program.svg" -o "$work/$size.png" || break
    done &&
    icotool -c -o "$stage/icons/$program.ico" "$work"/{16,24,32,48}.png -r "$work/256.png" || break
  done
  local status=$?
  rm -rf "$work"
  return $status
}

# settle_stage STAGE EPOCH: gives every file and folder of STAGE the same permissions and the
# date EPOCH, which the zip and the installer record, so that they do not depend on when and
# with which umask the folder was made.
settle_stage() {
  chmod -R u=rwX,go=rX "$1" && find "$1" -exec touch -h -d "@$2" {} +
}

# make_zip FOLDER: FOLDER.zip beside it, holding FOLDER: its members in sorted order rather than
# the file system's, without the extra fields of Unix owners and times (-X), their dates in UTC.
make_zip() {
  local name
  name=$(basename "$1")
  (cd "$(dirname "$1")" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$name.zip")
}
