#!/usr/bin/env python3
"""Writes upgrade.mid, the demo upgrade data: a format-0 Standard MIDI File whose one track
holds 300 System Exclusive messages of the non-commercial manufacturer id 7D, one every
13 ticks (about 20 seconds in all). The instrument's loader times a tick as tempo ÷ (clocks
per click × 4000) milliseconds, whatever the header's division says: 500000 ÷ (24 × 4000),
about 5.21 ms, at the file's tempo and the default 24 clocks. Each message
carries a block address and 128 bytes of made-up 7-bit data with a checksum. No byte comes
from any real product."""
import pathlib
import struct

DIVISION = 480
TEMPO = 500000          # microseconds per beat
EVENTS = 300
TICKS_APART = 13        # 300 × 13 ticks of 5.21 ms: 20.3 seconds; a message takes 44 ms on the wire
BLOCK = 128


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def made_up_data(seed, count):
    """A fixed pseudo-random run of 7-bit bytes (linear congruential generator)."""
    out = bytearray()
    state = seed
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((state >> 16) & 0x7F)
    return bytes(out)


def sysex(number):
    address = number * BLOCK
    body = bytes([0x7D, 0x10, 0x20,
                  (address >> 14) & 0x7F, (address >> 7) & 0x7F, address & 0x7F])
    body += made_up_data(number + 1, BLOCK)
    checksum = (-sum(body[3:])) & 0x7F
    message = body + bytes([checksum, 0xF7])   # the bytes after F0, ending in F7
    return b"\xF0" + var_len(len(message)) + message


track = bytearray()
track += var_len(0) + b"\xFF\x51\x03" + TEMPO.to_bytes(3, "big")
for n in range(EVENTS):
    track += var_len(0 if n == 0 else TICKS_APART) + sysex(n)
track += var_len(TICKS_APART) + b"\xFF\x2F\x00"

data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, DIVISION)
data += b"MTrk" + struct.pack(">I", len(track)) + track
out = pathlib.Path(__file__).with_name("upgrade.mid")
out.write_bytes(data)
print(f"wrote {out}: {EVENTS} System Exclusive events, {len(data)} bytes")
