#!/usr/bin/env bash
# The version is set once, by project(VERSION) in CMakeLists.txt; debian/changelog, which gives
# the packages their version, must name the same one in its newest entry.
# Usage: version_test.sh CHANGELOG VERSION
set -uo pipefail
changelog=$1 version=$2
newest=$(dpkg-parsechangelog -l "$changelog" -S Version) || { echo "FAIL: cannot read $changelog" >&2; exit 1; }
if [ "$newest" != "$version" ]; then
  echo "FAIL: $changelog: the newest entry is version $newest, but CMakeLists.txt's project VERSION is $version;" \
       "add an entry for $version (dch -v $version)" >&2
  exit 1
fi
echo "debian/changelog and CMakeLists.txt agree on version $version"
