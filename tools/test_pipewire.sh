# Sourced by ./test, and run by the PipeWire tests: PipeWire's JACK library and its session
# manager wireplumber, unpacked into a cache outside the checkout instead of installed.
# Installing Debian's pipewire and wireplumber packages enables their user services for every
# desktop session of the machine (and adds a system group); the tests start a private PipeWire
# of their own and only need the programs, libraries and settings files. The libraries they
# load (libpipewire, its SPA plugins, libwireplumber and its modules) and the pipewire program
# itself come from packages that start nothing (tools/packages/test.txt).
# TEST_PIPEWIRE_CACHE, by default ${XDG_CACHE_HOME:-~/.cache}/midi-data-toolkit/pipewire, holds
# one folder a pair of versions, marked complete only once it is whole.

TEST_PIPEWIRE_CACHE=${TEST_PIPEWIRE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/midi-data-toolkit/pipewire}
# Unpacked, never installed: each would pull in the package "pipewire" with its user services.
TEST_PIPEWIRE_PACKAGES=(pipewire-jack wireplumber)

# test_pipewire_candidates: "PACKAGE=VERSION" for each of TEST_PIPEWIRE_PACKAGES, the version
# that goes with the installed libraries (apt's candidate; apt's lists read again once when
# they do not know one).
test_pipewire_candidates() {
  local package version
  for package in "${TEST_PIPEWIRE_PACKAGES[@]}"; do
    version=$(apt-cache policy "$package" 2>/dev/null | awk '/Candidate:/ { print $2; exit }')
    if [ -z "$version" ] || [ "$version" = "(none)" ]; then
      apt-get update -qq >&2 || return 1
      version=$(apt-cache policy "$package" | awk '/Candidate:/ { print $2; exit }')
    fi
    [ -n "$version" ] && [ "$version" != "(none)" ] || return 1
    echo "$package=$version"
  done
}

# ensure_test_pipewire: prints the folder that holds the unpacked packages (FOLDER/usr/...),
# fetching and unpacking them first when the cache does not hold them.
ensure_test_pipewire() {
  local candidates folder work deb
  if ! candidates=$(test_pipewire_candidates); then
    local marker
    marker=$(ls -1 "$TEST_PIPEWIRE_CACHE"/*/.complete 2>/dev/null | sort -V | tail -n 1)
    [ -n "$marker" ] && { dirname "$marker"; return 0; }
    echo "no PipeWire packages for the tests: apt knows no ${TEST_PIPEWIRE_PACKAGES[*]}" >&2
    return 1
  fi
  # Named after both packages and versions: pipewire-jack_0.3.65-3+deb12u1+wireplumber_0.4.13-1
  local name=${candidates//=/_}
  folder=$TEST_PIPEWIRE_CACHE/${name//$'\n'/+}
  [ -f "$folder/.complete" ] && { echo "$folder"; return 0; }
  echo "Unpacking ${candidates//$'\n'/ } for the tests into $folder" >&2
  mkdir -p "$TEST_PIPEWIRE_CACHE" || return 1
  work=$(mktemp -d "$TEST_PIPEWIRE_CACHE/.partial.XXXXXX") || return 1
  # shellcheck disable=SC2086 # one word a package
  (cd "$work" && apt-get download -qq -o APT::Sandbox::User=root $candidates >&2) || { rm -rf "$work"; return 1; }
  mkdir -p "$work/root"
  for deb in "$work"/*.deb; do
    dpkg-deb -x "$deb" "$work/root" || { rm -rf "$work"; return 1; }
  done
  rm -rf "$folder"
  mv "$work/root" "$folder" && touch "$folder/.complete"
  rm -rf "$work"
  echo "$folder"
}
