#!/usr/bin/env bash
# ./package builds the target packaged_programs: every packaged program and its packaged files,
# and none of the tests, benchmarks or test tools, which take most of a whole build's steps.
# Usage: packaged_targets_test.sh NINJA BUILD_DIR PACKAGE_LIST
set -uo pipefail
ninja=$1 build=$2 list=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
commands=$("$ninja" -C "$build" -t commands packaged_programs) || { echo "FAIL: no target packaged_programs" >&2; exit 1; }
while IFS=$'\t' read -r program _ command; do
  grep -qE -- "-o [^ ]*/$command( |$)" <<<"$commands" || fail "packaged_programs does not link $command"
  grep -qF "$program.1.gz" <<<"$commands" || grep -qF "$command.1.gz" <<<"$commands" \
    || fail "packaged_programs does not make the manual page of $command"
done <"$list"
extra=$(grep -oE -- "-o [^ ]*/(tests|bench|impairments)/[^ ]*" <<<"$commands" | sort -u)
[ -z "$extra" ] || fail "packaged_programs builds tests or benchmarks: $extra"
[ $failures -eq 0 ] || exit 1
echo "packaged_programs: $(wc -l <<<"$commands") build steps, of $("$ninja" -C "$build" -t commands all | wc -l) for everything"
