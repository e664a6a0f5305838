# Shared by ./run, ./test, ./package and ./package-windows: install what is missing, then
# configure and build.
# Sourced, not run; expects ROOT to be the repository's top folder.

# ensure_packages LIST...: installs every package of tools/packages/LIST.txt for each LIST
# named (run, test, package, windows, web) that dpkg does not report as installed, nor as
# provided by an installed package (Node.js from another source provides npm, and apt would
# refuse Debian's npm beside it).
ensure_packages() {
  local wanted missing=() list files=() provided
  for list in "$@"; do files+=("$ROOT/tools/packages/$list.txt"); done
  wanted=$(grep -h -v -E '^\s*(#|$)' "${files[@]}") || return 1
  provided=$(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null \
    | awk '$1 == "ii" { for (i = 2; i <= NF; ++i) { sub(/,$/, "", $i); print $i } }')
  for pkg in $wanted; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' && continue
    grep -qxF "$pkg" <<<"$provided" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${#missing[@]} missing Debian packages: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# new_tree_options DIR OPTIONS...: prints OPTIONS when DIR is not configured yet, nothing
# otherwise: the settings a new tree starts with and a configured one keeps as it has them.
new_tree_options() {
  local dir=$1; shift
  [ -f "$dir/CMakeCache.txt" ] || printf '%s\n' "$@"
}

# cache_holds DIR -DNAME[:TYPE]=VALUE: whether DIR's CMake cache already has that value.
cache_holds() {
  local dir=$1 option=${2#-D} name value
  name=${option%%=*}
  name=${name%%:*}
  value=${option#*=}
  awk -v name="$name" -v value="$value" '
    index($0, name ":") == 1 { found = (substr($0, index($0, "=") + 1) == value) }
    END { exit !found }' "$dir/CMakeCache.txt"
}

# tree_needs_configure DIR CMAKE_ARGS...: whether DIR is not configured yet, or one of the -D
# options given is not in its cache.
tree_needs_configure() {
  local dir=$1 arg; shift
  [ -f "$dir/build.ninja" ] || return 0
  for arg in "$@"; do
    case $arg in
      -D*) cache_holds "$dir" "$arg" || return 0 ;;
    esac
  done
  return 1
}

# show_build_progress: reads ninja's output and shows its "[N/TOTAL]" steps on standard error,
# on one line at a terminal, else a line at each tenth of the build.
show_build_progress() {
  if [ -t 2 ]; then
    awk 'match($0, /^\[[0-9]+\/[0-9]+\]/) { printf "\r  building %s ", substr($0, 2, RLENGTH - 2) > "/dev/stderr"; fflush("/dev/stderr"); shown = 1 }
         END { if (shown) printf "\n" > "/dev/stderr" }'
  else
    awk 'match($0, /^\[[0-9]+\/[0-9]+\]/) {
           split(substr($0, 2, RLENGTH - 2), step, "/")
           tenth = int(10 * step[1] / step[2])
           if (tenth > last) { printf "  building %d/%d\n", step[1], step[2] > "/dev/stderr"; fflush("/dev/stderr"); last = tenth }
         }'
  fi
}

# build_tree DIR TARGET [CMAKE_ARGS...]: configures DIR when it is new or when one of the -D
# options given differs from its cache, then builds TARGET ("all" for everything). The project
# is the repository's top folder, or TREE_SOURCE when set (the web page's, web/). Quiet on
# success, the log (DIR.log) printed when a step fails; with BUILD_PROGRESS=1 it says what it
# does and shows the build's progress on standard error.
build_tree() {
  local dir=$1 target=$2; shift 2
  local log="$dir.log" progress=${BUILD_PROGRESS:-0}
  if tree_needs_configure "$dir" "$@"; then
    [ "$progress" = 1 ] && echo "Configuring $dir" >&2
    cmake -S "${TREE_SOURCE:-$ROOT}" -B "$dir" -G Ninja "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
  fi
  if [ "$progress" = 1 ]; then
    cmake --build "$dir" --target "$target" 2>&1 | tee "$log" | show_build_progress
    [ "${PIPESTATUS[0]}" -eq 0 ] || { cat "$log" >&2; return 1; }
  else
    cmake --build "$dir" --target "$target" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
  fi
}
