# Sourced by ./package-windows: the libraries the Windows build needs and Debian does not ship
# for Windows (Qt 6, libsndfile), cross-built from Debian's own source packages.
# Everything is kept in one cache folder outside the checkout, so that a fresh clone (and CI)
# reuses what an earlier run built: WINDOWS_DEPS_CACHE, by default
# ${XDG_CACHE_HOME:-~/.cache}/midi-data-toolkit/windows. Each library is installed into a folder
# named after its source version and a digest of its build options, marked complete only
# after its install succeeded; a change of version or options builds a new one beside it.
# Expects ROOT to be the repository's top folder.

WINDOWS_DEPS_CACHE=${WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/midi-data-toolkit/windows}
WINDOWS_TOOLCHAIN=$ROOT/tools/windows/toolchain.cmake

# The source archive apt-get source reads: deb-src lines for the archive and release that the
# system's own apt sources name, in a private sources list and lists folder, so that the
# system's apt configuration is left as it is.
windows_apt_options() {
  local apt_dir=$WINDOWS_DEPS_CACHE/apt
  local uri=http://deb.debian.org/debian codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
  fi
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $codename main" \
    >"$apt_dir/sources.list"
  printf '%s\n' -o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-" \
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
}

# fetch_debian_source PACKAGE VERSION: unpacks Debian's source of PACKAGE at VERSION into
# $WINDOWS_DEPS_CACHE/src and prints the unpacked folder; status 3 when it cannot be fetched.
# The downloaded files stay in the cache, so a second unpack needs no network.
fetch_debian_source() {
  local package=$1 version=$2 src=$WINDOWS_DEPS_CACHE/src
  local -a apt_options
  mapfile -t apt_options < <(windows_apt_options)
  mkdir -p "$src"
  local upstream=${version#*:}
  upstream=${upstream%-*}
  local folder=$src/$package-${upstream%+dfsg*}
  [ -d "$folder" ] && { echo "$folder"; return 0; }
  if ! ls "$src/${package}_${version#*:}.dsc" >/dev/null 2>&1; then
    # The lists are fetched again only when they do not hold the version.
    (cd "$src" && apt-get "${apt_options[@]}" source --download-only -qq "$package=$version" >&2 2>/dev/null) ||
    { apt-get "${apt_options[@]}" update -qq >&2 &&
      (cd "$src" && apt-get "${apt_options[@]}" source --download-only -qq "$package=$version" >&2); } ||
    return 3
  fi
  # Unpacked beside its place and moved there whole, so that an interrupted unpack is not
  # taken for a finished one.
  rm -rf "$folder.partial"
  (cd "$src" && dpkg-source -x "${package}_${version#*:}.dsc" "$folder.partial" >&2) || return 1
  mv "$folder.partial" "$folder"
  echo "$folder"
}

# options_digest WORDS...: a short digest naming one set of build options.
options_digest() {
  printf '%s\n' "$@" | sha256sum | cut -c1-10
}

# cmake_cross_install SOURCE BUILD PREFIX OPTIONS...: configures SOURCE for Windows, builds it
# and installs it into PREFIX, then deletes the build folder (Qt's is 1.5 GB). The log stays
# beside the prefix.
cmake_cross_install() {
  local source=$1 build=$2 prefix=$3; shift 3
  local log=$prefix.$(basename "$source").log
  rm -rf "$build"
  echo "Building $(basename "$source") for Windows into $prefix (log: $log)" >&2
  {
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DWINDOWS_DEPS_ROOTS="$prefix" "$@" &&
    cmake --build "$build" -j "$(nproc)" &&
    cmake --install "$build"
  } >"$log" 2>&1 || { tail -n 40 "$log" >&2; return 1; }
  rm -rf "$build"
}

# mark_complete PREFIX WORDS...: records what PREFIX was built from and marks it usable.
mark_complete() {
  local prefix=$1; shift
  printf '%s\n' "$@" >"$prefix/build-options.txt"
  touch "$prefix/.complete"
}

# windows_qt_version: the version of Debian's qt6-base that the Windows build of Qt is built
# from: that of the host tools in qt6-base-dev-tools (moc, rcc, uic), which the cross build runs.
windows_qt_version() {
  dpkg-query -W -f='${source:Version}' qt6-base-dev-tools
}

# windows_qt_prefix: prints the Windows build of Qt's folder, building it first when absent
# (about 35 minutes on two idle cores), from the source of windows_qt_version.
windows_qt_prefix() {
  local version
  version=$(windows_qt_version) || return 1
  # Modules the programs do not use are left out. Debian's source lacks the tablet header that
  # the Windows platform plugin includes, hence no tablet events; OpenGL stays on (loaded when
  # needed), as the 6.4 Windows platform plugin does not build without it.
  local options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_tabletevent=OFF)
  local prefix=$WINDOWS_DEPS_CACHE/qt6-base_${version}_$(options_digest "${options[@]}")
  if [ ! -f "$prefix/.complete" ]; then
    local source
    source=$(fetch_debian_source qt6-base "$version") || return
    rm -rf "$prefix"
    cmake_cross_install "$source" "$WINDOWS_DEPS_CACHE/build/$(basename "$prefix")" "$prefix" \
      "${options[@]}" || return 1
    mark_complete "$prefix" "${options[@]}"
  fi
  echo "$prefix"
}

# cross_install_package PACKAGE VERSION BUILD PREFIX OPTIONS...: Debian's source of PACKAGE,
# built for Windows in BUILD/PACKAGE and installed into PREFIX.
cross_install_package() {
  local package=$1 version=$2 build=$3 prefix=$4; shift 4
  local source
  source=$(fetch_debian_source "$package" "$version") || return
  # Debian's opus source leaves out a file its CMake build includes; it only sets a default
  # build type, which is given here anyway.
  [ "$package" = opus ] && touch "$source/opus_buildtype.cmake"
  cmake_cross_install "$source" "$build/$package" "$prefix" "$@"
}

# The source packages of the Windows libsndfile, each with the Linux library of the version the
# Linux build uses: libsndfile first, then the codecs linked into it.
WINDOWS_SNDFILE_SOURCES=(libsndfile:libsndfile1 libogg:libogg0 flac:libflac12 libvorbis:libvorbis0a
  opus:libopus0)

# windows_sndfile_versions: "PACKAGE VERSION" lines, one for each of WINDOWS_SNDFILE_SOURCES.
windows_sndfile_versions() {
  local package source_version
  for package in "${WINDOWS_SNDFILE_SOURCES[@]}"; do
    source_version=$(dpkg-query -W -f='${source:Version}' "${package#*:}") || return 1
    echo "${package%%:*} $source_version"
  done
}

# windows_sndfile_prefix: prints the Windows build of libsndfile's folder, building it first
# when absent (a few minutes): one DLL that reads and writes WAV, AIFF, FLAC, Ogg Vorbis and
# Ogg Opus, with Ogg, FLAC, Vorbis and Opus linked into it from static builds of their
# Debian sources, each at the version the Linux build uses. MP3 is left out: its decoder and
# encoder would be two more libraries to cross-build.
windows_sndfile_prefix() {
  local -A version
  local package source_version
  while read -r package source_version; do
    version[$package]=$source_version
  done < <(windows_sndfile_versions)
  [ ${#version[@]} -eq ${#WINDOWS_SNDFILE_SOURCES[@]} ] || return 1
  local static=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF)
  local ogg=("${static[@]}" -DINSTALL_DOCS=OFF)
  local flac=("${static[@]}" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF
    -DBUILD_CXXLIBS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON)
  local vorbis=("${static[@]}")
  # A static MinGW link has no stack protector library to offer.
  local opus=("${static[@]}" -DOPUS_STACK_PROTECTOR=OFF -DOPUS_BUILD_PROGRAMS=OFF)
  # The codecs are found through their CMake package files, so that they link statically.
  local sndfile=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DBUILD_PROGRAMS=OFF
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF
    -DINSTALL_MANPAGES=OFF -DENABLE_MPEG=OFF -DENABLE_EXTERNAL_LIBS=ON
    -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON)
  local record=("${version[@]}" "${ogg[@]}" "${flac[@]}" "${vorbis[@]}" "${opus[@]}" "${sndfile[@]}")
  local prefix=$WINDOWS_DEPS_CACHE/libsndfile_${version[libsndfile]}_$(options_digest "${record[@]}")
  if [ ! -f "$prefix/.complete" ]; then
    rm -rf "$prefix"
    local build=$WINDOWS_DEPS_CACHE/build/$(basename "$prefix")
    cross_install_package libogg "${version[libogg]}" "$build" "$prefix" "${ogg[@]}" &&
    cross_install_package flac "${version[flac]}" "$build" "$prefix" "${flac[@]}" &&
    cross_install_package libvorbis "${version[libvorbis]}" "$build" "$prefix" "${vorbis[@]}" &&
    cross_install_package opus "${version[opus]}" "$build" "$prefix" "${opus[@]}" &&
    cross_install_package libsndfile "${version[libsndfile]}" "$build" "$prefix" "${sndfile[@]}" ||
      return
    mark_complete "$prefix" "${record[@]}"
  fi
  echo "$prefix"
}
