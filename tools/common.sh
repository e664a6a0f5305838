# Shared by ./run and ./test: install what is missing, then configure and build.
# Sourced, not run; expects ROOT to be the repository's top folder.

# ensure_packages [LIST...]: installs every package of tools/packages.txt, and of the further
# lists named (./package-windows adds tools/packages-windows.txt), that dpkg does not report as
# installed.
ensure_packages() {
  local wanted missing=()
  wanted=$(grep -h -v -E '^\s*(#|$)' "$ROOT/tools/packages.txt" "$@")
  for pkg in $wanted; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# build_tree DIR TARGET [CMAKE_ARGS...]: configures DIR once, then builds TARGET ("all" for
# everything). Quiet on success; the log is printed when a step fails.
build_tree() {
  local dir=$1 target=$2; shift 2
  local log="$dir.log"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
  fi
  cmake --build "$dir" --target "$target" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
}
