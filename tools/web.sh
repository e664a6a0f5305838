# The web page's build, server and zip, shared by ./run web, ./package and the web tests.
# Sourced, not run; expects ROOT to be the repository's top folder and tools/common.sh sourced.

WEB_BUILD=${WEB_BUILD:-$ROOT/build-web}
WEB_SITE=$WEB_BUILD/site

# build_web: compiles the core and the page's bindings with emscripten and puts the page
# together in $WEB_SITE. Debian's emscripten runs its JavaScript tools with node, which must
# find Debian's node modules (acorn) even when node itself comes from elsewhere.
build_web() {
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  TREE_SOURCE=$ROOT/web build_tree "$WEB_BUILD" all -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
}

# install_web_test_driver: the tests' Playwright (web/package-lock.json) into web/node_modules.
install_web_test_driver() {
  [ -f "$ROOT/web/node_modules/.package-lock.json" ] \
    && cmp -s "$ROOT/web/package-lock.json" "$ROOT/web/node_modules/.package-lock.json.ci" && return 0
  (cd "$ROOT/web" && npm ci --no-audit --no-fund --loglevel=error >&2) || return 1
  cp "$ROOT/web/package-lock.json" "$ROOT/web/node_modules/.package-lock.json.ci"
}

# zip_web DIR: midi-data-toolkit-web-VERSION.zip of the page, into DIR; the zip holds one
# folder of that name.
zip_web() {
  local version name stage
  version=$(sed -n 's/^project(midi_data_toolkit VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
  name=midi-data-toolkit-web-$version
  stage=$WEB_BUILD/zip
  rm -rf "$stage" "$1/$name.zip"
  mkdir -p "$stage" && cp -r "$WEB_SITE" "$stage/$name" || return 1
  (cd "$stage" && zip -qr -X "$1/$name.zip" "$name") || return 1
  rm -rf "$stage"
  echo "$1/$name.zip"
}
