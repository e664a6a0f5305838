// WirePacer: a model of one MIDI wire behind a driver's output buffer. Bytes handed to the
// driver queue in its buffer and leave at the wire rate (31250 baud, ten bits a byte: 3125
// bytes a second); a driver that finds its buffer full drops what does not fit. The pacer says
// when the next piece may be handed over so that the queue never holds more than MAX_BACKLOG
// bytes, well below the smallest such buffer (4096 bytes for the kernel's MIDI ports).
// Times are microseconds on any clock that only moves forward.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

class WirePacer {
public:
  // The wire rate, one second / 3125 bytes; upgrade --check also holds a data file's schedule
  // against it.
  static constexpr uint64_t MICROS_PER_BYTE = 320;
  static constexpr size_t MAX_BACKLOG = 1024;
  static constexpr size_t MAX_PIECE = 512;  // the most a backend hands to its driver at once

  // The earliest time at which nBytes more fit into the backlog.
  uint64_t GetReadyTime(size_t nBytes) const {
    const uint64_t nRoomAfter = MAX_BACKLOG - std::min(nBytes, MAX_BACKLOG);
    const uint64_t tAhead = nRoomAfter * MICROS_PER_BYTE;
    return m_tDrained > tAhead ? m_tDrained - tAhead : 0;
  }

  void AddSent(uint64_t tNow, size_t nBytes) {
    m_tDrained = std::max(m_tDrained, tNow) + nBytes * MICROS_PER_BYTE;
  }

  // When the last byte handed over will have left the wire.
  uint64_t GetDrainedTime() const { return m_tDrained; }

private:
  uint64_t m_tDrained = 0;
};
