#!/usr/bin/env bash
# Writes demo-8bit.syx beside this script: a bank in the 8-bit form for trying heptapak.
# Header F0 7D 00 7F 00 10 (7D is the manufacturer id for non-commercial use), a body of
# every byte value 00 to FF except F7 (which would end the bank early), then 01 02 and the
# End of Exclusive F7. It converts to the 7-bit form and back without loss.
set -euo pipefail
out="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/demo-8bit.syx"
{
  printf '\xF0\x7D\x00\x7F\x00\x10'
  for v in $(seq 0 255); do
    [ "$v" -eq 247 ] && continue
    printf "\\x$(printf '%02X' "$v")"
  done
  printf '\x01\x02\xF7'
} > "$out"
echo "wrote $out ($(stat -c %s "$out") bytes)"
