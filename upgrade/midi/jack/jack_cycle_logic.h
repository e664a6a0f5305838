// The part of the JACK backend that needs no server: which server answers (jackd or
// PipeWire) and what that changes, what the server's notices and the frame times of the
// process cycles mean (a lost cycle, a harmless late driver, a new period or sample rate, a
// stall), which faults an open output keeps and how it names them, and what one period's
// port buffer takes of the queued pieces, when within the period and at the MIDI wire rate,
// and what carries over to the next. The backend (midi_out_jack.cpp) feeds it what the
// server says and gives it the ring the sender fills and the period's port buffer.
#pragma once

#include "midi_out.h"
#include "wire_pacer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The JACK server the library talks to: jackd itself, or PipeWire through its own libjack,
// which a program gets in place of jackd's (pw-jack, or a desktop's library path).
enum class JackServer { JACKD, PIPEWIRE };

// Which one answers shows in the library's version string.
JackServer IdentifyJackServer(std::string_view version);

// The output service's name, with the server: the same port names mean different promises.
const char* GetJackServiceName(JackServer server);

// Why a transfer that went out whole is not confirmed: PipeWire reports another client's
// lateness to nobody. NONE on jackd.
MidiReason GetJackUnconfirmedReason(JackServer server);

// What can lose bytes while the output is open.
enum class JackFault : int {
  NONE,
  SERVER_STOPPED,
  CLIENT_DROPPED,      // the server closed our client, for instance for being too slow
  CONNECTION_REMOVED,
  PORT_REMOVED,
  CYCLE_LOST,
  STALLED,
};

// The fault the server's shutdown notice means: our client closed alone, or the whole server.
JackFault GetShutdownFault(bool bClientDropped);

// The first fault noticed, from any thread: the sender's, the process callback's or JACK's
// notification thread. Lock-free, so the process callback may note one.
class JackFaultLatch {
public:
  // Keeps the fault unless one was noted before.
  void Note(JackFault fault);
  JackFault Get() const { return m_fault.load(std::memory_order_acquire); }
  bool IsClear() const { return Get() == JackFault::NONE; }

private:
  std::atomic<JackFault> m_fault{JackFault::NONE};
};

// The reason an output reports for a fault, naming the server and the chosen port (target).
MidiReason DescribeJackFault(JackFault fault, JackServer server, const std::string& target);

// A process callback that has not run for this long, hundreds of periods, means the server
// has stalled (a synchronous server waits this long for a client that died); short enough
// that a transfer stops within a second of it, long enough for a busy machine's hiccups.
constexpr uint64_t JACK_STALL_LIMIT_US = 500'000;

// tNow and tLastCycle on JACK's clock, in microseconds.
bool IsJackStalled(uint64_t tNow, uint64_t tLastCycle);

// What the process callback knows at the start of a cycle.
struct JackCycle {
  uint64_t tStart;            // JACK's clock, microseconds
  uint64_t tLastCycle;        // when the cycle before began, or the output was activated
  uint32_t nStartFrame;       // the frame time at the start of the cycle
  uint32_t nFrames;           // the period
  uint64_t nGraphChanges;     // new periods and sample rates notified so far
  bool bDriverLate;           // the server's largest delay was raised since the last cycle
  uint64_t nXrunNotices;      // xrun notices so far
  bool bBytesWritten;         // some byte has reached our port already
};

// Tells from cycle to cycle whether one was lost. A cycle that comes far too late was held
// up by the server, and a frame time that jumps over cycles means the graph ran without us:
// either time, what we wrote may not have reached the receiver. Before the first byte
// reached our port nothing could be lost: the bytes were waiting in the ring.
//
// jackd's xrun notice comes both for a client that was late for its cycle (in an
// asynchronous server that client loses what it should have received) and for the server's
// own driver waking late (which loses nothing, though the frame time then jumps ahead by the
// periods it overslept). Only the driver's lateness raises the server's largest delay, and
// it does so before the cycle it delays: counting the cycles that find it raised (the backend
// sets it back), every notice beyond that count came from a late client, and a jump in the
// frame time of a cycle the driver did not delay means the graph ran without us. A new period
// or sample rate moves the frame time too (back, or on by a period), so the first cycle after
// one is not compared with the last.
//
// PipeWire gives no delay figure and no notice of other clients, and its frame time jumps
// whenever its driver is late: nothing here tells a lost cycle from a harmless one, so only
// a stall counts there.
class JackCycleWatch {
public:
  explicit JackCycleWatch(JackServer server) : m_server(server) {}

  // STALLED, CYCLE_LOST or NONE for this cycle.
  JackFault OnCycle(const JackCycle& cycle);

private:
  const JackServer m_server;
  uint32_t m_nLastCycleStart = 0;     // the frame time of the last cycle
  uint32_t m_nLastCycleFrames = 0;    // and its length
  uint64_t m_nDriverLateCycles = 0;   // cycles the server's driver started late
  int64_t m_nLateClientsBefore = 0;   // late clients before our first byte, which cost nothing
  uint64_t m_nGraphChangesSeen = 0;   // nGraphChanges at the last cycle
};

// Each piece sits in the ring as this header followed by its bytes.
struct JackPieceHeader {
  uint16_t nLength;
  uint64_t tHandedOver;  // when the sender took it, JACK's microseconds
};
static_assert(WirePacer::MAX_PIECE <= UINT16_MAX);

// The reading end of the ring that the sender fills with pieces.
class JackPieceRing {
public:
  virtual ~JackPieceRing() = default;
  virtual size_t GetReadSpace() = 0;
  // Copies the next bytes without taking them out.
  virtual void Peek(std::span<uint8_t> bytes) = 0;
  virtual void Read(std::span<uint8_t> bytes) = 0;
  virtual void Skip(size_t nBytes) = 0;
};

// One period's MIDI port buffer.
class JackPortBuffer {
public:
  virtual ~JackPortBuffer() = default;
  // The largest event that still fits.
  virtual size_t GetMaxEventSize() = 0;
  // Room for an event of nBytes at frame nOffset; nullptr when the buffer is full.
  virtual uint8_t* Reserve(uint32_t nOffset, size_t nBytes) = 0;
};

// Moves the pieces from the ring into the port buffer period by period. A piece goes out one
// period after it was handed over, at the frame offset of that moment, not at the start of
// the next period: a constant latency of one period instead of up to a period of jitter in
// the spacing of the messages. It also keeps to the MIDI wire rate, since a port bridged to a
// MIDI cable drops what overflows its buffer. What the port buffer cannot take waits for the
// next period. Runs in JACK's real-time thread: no locks, no allocation.
class JackPeriodWriter {
public:
  explicit JackPeriodWriter(uint32_t nSampleRate) : m_nSampleRate(nSampleRate) {}

  // At the start of a cycle with the sample rate last notified (0: none): the pacer's clock
  // counts on in microseconds across a change of the rate.
  void FollowSampleRate(uint32_t nRate);
  // Writes what is due in this period of nFrames, which began at tCycle (JACK's
  // microseconds); returns the number of bytes written.
  uint64_t WritePeriod(JackPieceRing& ring, JackPortBuffer& buffer, uint32_t nFrames, uint64_t tCycle);
  // At the end of every cycle, written or not: the pacer's clock moves on by the period.
  void EndPeriod(uint32_t nFrames) { m_nFramesAtRate += nFrames; }

private:
  // Takes the next piece out of the ring when all of it is there, it is due within this
  // period, and the wire has room for it by then; nOffset becomes the frame it goes out at.
  bool StartPiece(JackPieceRing& ring, uint32_t nFrames, uint64_t tCycle, uint32_t& nOffset);
  // Microseconds on the pacer's clock at nOffset frames into this period.
  uint64_t GetPacerMicros(uint32_t nOffset) const;
  uint64_t FramesToMicros(uint64_t nFrames) const;
  int64_t MicrosToFrames(uint64_t tMicros) const;
  int64_t SignedMicrosToFrames(int64_t tMicros) const;

  uint32_t m_nSampleRate;
  WirePacer m_pacer;
  uint64_t m_tRateChanged = 0;   // the pacer's clock, microseconds, at the last change of the sample rate
  uint64_t m_nFramesAtRate = 0;  // frames since then
  size_t m_nPieceLeft = 0;       // bytes of the current piece still in the ring
};
