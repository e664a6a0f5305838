// The JACK backend's logic that needs no server: which server answers, what the process
// cycles and the server's notices mean for an open output (a lost cycle, a late driver, a new
// period, a stall, the server gone) and the reason it then reports, and what a period's port
// buffer takes of the queued pieces. (The backend itself runs against real servers in
// midi_jack_e2e_test.cpp and the transmit_jack_* tests.)
#include "jack/jack_cycle_logic.h"
#include "midi_reason_text.h"
#include "model/message_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string InEnglish(const MidiReason& reason) {
  return DescribeMidiReason(reason, LANGUAGE_ENGLISH);
}

// ---- Which server ----

struct ServerCase {
  const char* pszName;
  const char* pszVersion;
  JackServer server;
  std::string serviceName;
  std::string unconfirmed;
};

void PrintTo(const ServerCase& serverCase, std::ostream* pOut) { *pOut << serverCase.pszName; }

class JackServerKind : public testing::TestWithParam<ServerCase> {};

TEST_P(JackServerKind, VersionNamesTheServerAndWhatItConfirms) {
  const JackServer server = IdentifyJackServer(GetParam().pszVersion);
  EXPECT_EQ(server, GetParam().server);
  EXPECT_EQ(GetJackServiceName(server), GetParam().serviceName);
  EXPECT_EQ(InEnglish(GetJackUnconfirmedReason(server)), GetParam().unconfirmed);
}

const std::string UNCONFIRMED =
    "PipeWire took the data over but cannot confirm that the receiving program got every byte (it tells no sender "
    "when a receiver misses its cycles)";

INSTANTIATE_TEST_SUITE_P(
    Cases, JackServerKind,
    testing::Values(ServerCase{"Jackd", "1.9.21", JackServer::JACKD, "JACK (jackd)", ""},
                    ServerCase{"PipeWire", "1.9.17 PipeWire 0.3.65", JackServer::PIPEWIRE, "JACK (PipeWire)",
                               UNCONFIRMED}),
    [](const testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.pszName); });

// ---- What the cycles and notices mean ----

// A server as the backend sees it: cycles of 48 frames at 48 kHz, one a millisecond, and the
// notices between them. Hands every cycle to the watch and keeps the first fault, as the
// backend does.
class FakeServer {
public:
  static constexpr uint32_t PERIOD = 48;
  static constexpr uint64_t CYCLE_MICROS = 1'000;

  explicit FakeServer(JackServer server) : m_server(server), m_watch(server) {}

  // The next cycle, on time.
  void Cycle() { CycleAfter(CYCLE_MICROS); }
  void Cycles(int nCount) {
    for (int i = 0; i < nCount; ++i)
      Cycle();
  }
  // The next cycle, tMicros after the one before.
  void CycleAfter(uint64_t tMicros) {
    m_t += tMicros;
    const JackCycle cycle{.tStart = m_t,
                          .tLastCycle = m_tLast,
                          .nStartFrame = m_nFrame,
                          .nFrames = m_nFrames,
                          .nGraphChanges = m_nGraphChanges,
                          .bDriverLate = m_bDriverLate,
                          .nXrunNotices = m_nXrunNotices,
                          .bBytesWritten = m_bBytesWritten};
    if (const JackFault fault = m_watch.OnCycle(cycle); fault != JackFault::NONE)
      m_fault.Note(fault);
    m_tLast = m_t;
    m_nFrame += m_nFrames;
    m_bDriverLate = false;  // the backend sets the largest delay back
  }

  // The graph ran nCount cycles without us: the frame time jumps over them.
  void CyclesRunWithoutUs(uint32_t nCount) { m_nFrame += nCount * m_nFrames; }
  // The server's driver woke nCount periods late: its largest delay rises, it sends an xrun
  // notice, and the frame time jumps ahead by the periods it overslept.
  void DriverLate(uint32_t nCount) {
    m_bDriverLate = true;
    ++m_nXrunNotices;
    m_nFrame += nCount * m_nFrames;
  }
  // Another client was late for its cycle.
  void LateClientNotice() { ++m_nXrunNotices; }
  // A new period, the frame time starting afresh at nFrame; bNotified: with the server's notice.
  void NewPeriod(uint32_t nFrames, uint32_t nFrame, bool bNotified) {
    m_nFrames = nFrames;
    m_nFrame = nFrame;
    m_nGraphChanges += bNotified ? 1 : 0;
  }
  // A new sample rate: notified, the frame time moves by a period.
  void NewSampleRate() {
    ++m_nGraphChanges;
    m_nFrame += m_nFrames;
  }
  // Our first byte reaches the port in the cycle after this.
  void FirstByte() { m_bBytesWritten = true; }
  void Shutdown(bool bClientDropped) { m_fault.Note(GetShutdownFault(bClientDropped)); }
  void Note(JackFault fault) { m_fault.Note(fault); }

  std::string DescribeFault() const { return InEnglish(DescribeJackFault(m_fault.Get(), m_server, "capture:in")); }

private:
  const JackServer m_server;
  JackCycleWatch m_watch;
  JackFaultLatch m_fault;
  uint64_t m_t = 7'000'000;
  uint64_t m_tLast = 7'000'000;  // when the output was activated
  uint32_t m_nFrame = 96'000;
  uint32_t m_nFrames = PERIOD;
  uint64_t m_nGraphChanges = 0;
  uint64_t m_nXrunNotices = 0;
  bool m_bDriverLate = false;
  bool m_bBytesWritten = false;
};

struct CycleCase {
  const char* pszName;
  JackServer server;
  std::function<void(FakeServer&)> events;
  std::string reason;  // what the output reports; empty while it is healthy
};

void PrintTo(const CycleCase& cycleCase, std::ostream* pOut) { *pOut << cycleCase.pszName; }

class JackCycles : public testing::TestWithParam<CycleCase> {};

TEST_P(JackCycles, OutputReportsWhatMayHaveLostBytesAndNothingElse) {
  FakeServer server(GetParam().server);
  GetParam().events(server);
  EXPECT_EQ(server.DescribeFault(), GetParam().reason);
}

constexpr JackServer JACKD = JackServer::JACKD;
constexpr JackServer PIPEWIRE = JackServer::PIPEWIRE;

const std::string CYCLE_LOST =
    "JACK lost a processing cycle, so some bytes may not have arrived: start the server synchronous (-S) or with "
    "real-time priority, and send again";
const std::string JACK_STALLED =
    "the JACK server stalled (no processing cycle for half a second), so some bytes may not have arrived";
const std::string PIPEWIRE_STALLED =
    "PipeWire stalled (no processing cycle for half a second), so some bytes may not have arrived: send again, with "
    "a larger quantum or through the ALSA output";
const std::string JACK_STOPPED = "the JACK server stopped";

// Cycles on time, our first byte out, more cycles, then what the row does, then more cycles.
std::function<void(FakeServer&)> WhileSending(std::function<void(FakeServer&)> events) {
  return [events](FakeServer& s) {
    s.Cycles(3);
    s.FirstByte();
    s.Cycles(3);
    events(s);
    s.Cycles(3);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JackCycles,
    testing::Values(
        CycleCase{"CyclesOnTime", JACKD, WhileSending([](FakeServer&) {}), ""},
        // Lost cycles
        CycleCase{"FrameTimeJumpsOverACycle", JACKD, WhileSending([](FakeServer& s) { s.CyclesRunWithoutUs(1); }),
                  CYCLE_LOST},
        CycleCase{"LateClientNotice", JACKD, WhileSending([](FakeServer& s) { s.LateClientNotice(); }), CYCLE_LOST},
        CycleCase{"DriverWokeLate", JACKD, WhileSending([](FakeServer& s) { s.DriverLate(2); }), ""},
        CycleCase{"DriverWokeLateAndAClientWasLate", JACKD,
                  WhileSending([](FakeServer& s) {
                    s.DriverLate(2);
                    s.LateClientNotice();
                  }),
                  CYCLE_LOST},
        CycleCase{"DriverLateManyTimes", JACKD,
                  WhileSending([](FakeServer& s) {
                    for (int i = 0; i < 5; ++i) {
                      s.DriverLate(1);
                      s.Cycles(2);
                    }
                  }),
                  ""},
        CycleCase{"CyclesLostBeforeTheFirstByte", JACKD,
                  [](FakeServer& s) {
                    s.Cycle();
                    s.CyclesRunWithoutUs(3);
                    s.LateClientNotice();
                    s.LateClientNotice();
                    s.Cycles(2);
                    s.FirstByte();
                    s.Cycles(5);
                  },
                  ""},
        CycleCase{"LateClientAfterTheFirstByteCountsBeyondEarlierOnes", JACKD,
                  [](FakeServer& s) {
                    s.LateClientNotice();
                    s.Cycles(2);
                    s.FirstByte();
                    s.Cycles(2);
                    s.LateClientNotice();
                    s.Cycle();
                  },
                  CYCLE_LOST},
        CycleCase{"PipeWireFrameTimeJumps", PIPEWIRE, WhileSending([](FakeServer& s) { s.CyclesRunWithoutUs(2); }), ""},
        CycleCase{"PipeWireXrunNotice", PIPEWIRE, WhileSending([](FakeServer& s) { s.LateClientNotice(); }), ""},
        // New periods and sample rates
        CycleCase{"PeriodLongerOnJackd", JACKD,
                  WhileSending([](FakeServer& s) { s.NewPeriod(256, 200'000, true); }), ""},
        CycleCase{"PeriodShorterOnJackdFrameTimeBack", JACKD,
                  WhileSending([](FakeServer& s) { s.NewPeriod(32, 1'000, true); }), ""},
        CycleCase{"PeriodChangedBeforeItsNotice", JACKD,
                  WhileSending([](FakeServer& s) { s.NewPeriod(256, 200'000, false); }), ""},
        CycleCase{"SamePeriodAgainOnJackd", JACKD,
                  WhileSending([](FakeServer& s) { s.NewPeriod(FakeServer::PERIOD, 200'000, true); }), ""},
        CycleCase{"PeriodChangedOnPipeWire", PIPEWIRE,
                  WhileSending([](FakeServer& s) { s.NewPeriod(1024, 500'000, true); }), ""},
        CycleCase{"SampleRateChanged", JACKD, WhileSending([](FakeServer& s) { s.NewSampleRate(); }), ""},
        CycleCase{"FrameTimeJumpsOnceTheNewPeriodRuns", JACKD,
                  WhileSending([](FakeServer& s) {
                    s.NewPeriod(256, 200'000, true);
                    s.Cycle();
                    s.CyclesRunWithoutUs(1);
                  }),
                  CYCLE_LOST},
        // Stalls
        CycleCase{"HalfASecondWithoutACycle", JACKD, WhileSending([](FakeServer& s) { s.CycleAfter(500'000); }), ""},
        CycleCase{"StalledOnJackd", JACKD, WhileSending([](FakeServer& s) { s.CycleAfter(500'001); }), JACK_STALLED},
        CycleCase{"StalledOnPipeWire", PIPEWIRE, WhileSending([](FakeServer& s) { s.CycleAfter(500'001); }),
                  PIPEWIRE_STALLED},
        CycleCase{"StalledBeforeTheFirstByte", JACKD,
                  [](FakeServer& s) {
                    s.Cycle();
                    s.CycleAfter(2'000'000);
                    s.FirstByte();
                    s.Cycles(3);
                  },
                  ""},
        CycleCase{"StallWithALostCycleIsAStall", JACKD,
                  WhileSending([](FakeServer& s) {
                    s.CyclesRunWithoutUs(1);
                    s.CycleAfter(600'000);
                  }),
                  JACK_STALLED},
        // The server gone, the connection or the port removed
        CycleCase{"JackdStopped", JACKD, WhileSending([](FakeServer& s) { s.Shutdown(false); }), JACK_STOPPED},
        CycleCase{"PipeWireStopped", PIPEWIRE, WhileSending([](FakeServer& s) { s.Shutdown(false); }),
                  "PipeWire stopped"},
        CycleCase{"JackdDroppedOurClient", JACKD, WhileSending([](FakeServer& s) { s.Shutdown(true); }),
                  "the JACK server closed our client (it found it too slow)"},
        CycleCase{"PipeWireDroppedOurClient", PIPEWIRE, WhileSending([](FakeServer& s) { s.Shutdown(true); }),
                  "PipeWire closed our client (it found it too slow)"},
        CycleCase{"ServerStoppedThenStalled", JACKD,
                  WhileSending([](FakeServer& s) {
                    s.Shutdown(false);
                    s.CycleAfter(900'000);
                  }),
                  JACK_STOPPED},
        CycleCase{"LostCycleThenServerStopped", JACKD,
                  WhileSending([](FakeServer& s) {
                    s.CyclesRunWithoutUs(1);
                    s.Cycle();
                    s.Shutdown(false);
                  }),
                  CYCLE_LOST},
        CycleCase{"ConnectionRemoved", PIPEWIRE,
                  WhileSending([](FakeServer& s) { s.Note(JackFault::CONNECTION_REMOVED); }),
                  "the connection to capture:in was removed"},
        CycleCase{"PortRemoved", JACKD, WhileSending([](FakeServer& s) { s.Note(JackFault::PORT_REMOVED); }),
                  "the port capture:in was removed"}),
    [](const testing::TestParamInfo<CycleCase>& info) { return std::string(info.param.pszName); });

// ---- What a period's port buffer takes ----

class FakeRing final : public JackPieceRing {
public:
  // Queues a piece as the sender does: its header, then its bytes, of which only the first
  // nPresent are there yet (SIZE_MAX: all).
  void Push(uint64_t tHandedOver, const Bytes& piece, size_t nPresent = SIZE_MAX) {
    const JackPieceHeader header{static_cast<uint16_t>(piece.size()), tHandedOver};
    uint8_t raw[sizeof header];
    std::memcpy(raw, &header, sizeof header);
    m_bytes.insert(m_bytes.end(), raw, raw + sizeof header);
    m_bytes.insert(m_bytes.end(), piece.begin(), piece.begin() + std::min(nPresent, piece.size()));
  }
  // The rest of a piece pushed in part.
  void PushRest(const Bytes& piece, size_t nPresent) {
    m_bytes.insert(m_bytes.end(), piece.begin() + nPresent, piece.end());
  }
  size_t GetReadSpace() override { return m_bytes.size(); }
  void Peek(std::span<uint8_t> bytes) override {
    ASSERT_LE(bytes.size(), m_bytes.size());
    std::copy_n(m_bytes.begin(), bytes.size(), bytes.begin());
  }
  void Read(std::span<uint8_t> bytes) override {
    Peek(bytes);
    Skip(bytes.size());
  }
  void Skip(size_t nBytes) override { m_bytes.erase(m_bytes.begin(), m_bytes.begin() + nBytes); }

private:
  std::deque<uint8_t> m_bytes;
};

struct WrittenEvent {
  int nPeriod;
  uint32_t nOffset;
  size_t nLength;
  bool operator==(const WrittenEvent&) const = default;
};

void PrintTo(const WrittenEvent& event, std::ostream* pOut) {
  *pOut << "{period " << event.nPeriod << ", frame " << event.nOffset << ", " << event.nLength << " bytes}";
}

// A port buffer that takes nRoom bytes a period and records its events.
class FakePortBuffer final : public JackPortBuffer {
public:
  FakePortBuffer(int nPeriod, size_t nRoom, uint32_t nFrames)
      : m_nPeriod(nPeriod), m_nRoom(nRoom), m_nFrames(nFrames) {}
  size_t GetMaxEventSize() override { return m_nRoom; }
  uint8_t* Reserve(uint32_t nOffset, size_t nBytes) override {
    if (nBytes > m_nRoom)
      return nullptr;
    EXPECT_LT(nOffset, m_nFrames) << "an event beyond its period";
    if (!m_events.empty()) {
      EXPECT_GE(nOffset, m_events.back().nOffset) << "an event back in time";
    }
    m_nRoom -= nBytes;
    m_events.push_back({m_nPeriod, nOffset, nBytes});
    m_data.emplace_back(nBytes);
    return m_data.back().data();
  }
  std::vector<WrittenEvent> m_events;
  std::vector<Bytes> m_data;

private:
  const int m_nPeriod;
  size_t m_nRoom;
  const uint32_t m_nFrames;
};

struct QueuedPiece {
  uint64_t tHandedOver;  // microseconds
  size_t nLength;
};

struct WriterCase {
  const char* pszName;
  uint32_t nFrames;                  // the period, at 48 kHz
  std::vector<uint64_t> cycleStarts;  // microseconds
  size_t nRoom;                      // bytes each period's buffer takes
  std::vector<QueuedPiece> pieces;
  std::vector<WrittenEvent> expected;
  std::vector<uint32_t> sampleRates = {};  // each period's; 48 kHz beyond those given
};

void PrintTo(const WriterCase& writerCase, std::ostream* pOut) { *pOut << writerCase.pszName; }

class JackPeriods : public testing::TestWithParam<WriterCase> {};

TEST_P(JackPeriods, PiecesGoOutOnePeriodLaterAtTheWireRateAndWhatDoesNotFitWaits) {
  const WriterCase& row = GetParam();
  FakeRing ring;
  Bytes all;
  for (const QueuedPiece& piece : row.pieces) {
    Bytes bytes;
    for (size_t i = 0; i < piece.nLength; ++i)
      bytes.push_back(static_cast<uint8_t>((all.size() + i) & 0x7F));
    ring.Push(piece.tHandedOver, bytes);
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  JackPeriodWriter writer(48'000);
  std::vector<WrittenEvent> events;
  Bytes written;
  uint64_t nWritten = 0;
  for (size_t i = 0; i < row.cycleStarts.size(); ++i) {
    FakePortBuffer buffer(static_cast<int>(i), row.nRoom, row.nFrames);
    writer.FollowSampleRate(i < row.sampleRates.size() ? row.sampleRates[i] : 48'000);
    nWritten += writer.WritePeriod(ring, buffer, row.nFrames, row.cycleStarts[i]);
    writer.EndPeriod(row.nFrames);
    events.insert(events.end(), buffer.m_events.begin(), buffer.m_events.end());
    for (const Bytes& data : buffer.m_data)
      written.insert(written.end(), data.begin(), data.end());
  }
  EXPECT_EQ(events, row.expected);
  EXPECT_EQ(nWritten, written.size());
  EXPECT_EQ(written, Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(written.size())));
}

// Periods of 64 frames at 48 kHz last 1333 us; the first begins at 10 s.
constexpr uint64_t LONG_AGO = 9'000'000;
const std::vector<uint64_t> SHORT_PERIODS = {10'000'000, 10'001'333, 10'002'666, 10'004'000};

INSTANTIATE_TEST_SUITE_P(
    Cases, JackPeriods,
    testing::Values(
        // Handed over 500 us into the period before (which began at 9 998 667 us): due 500 us
        // (24 frames) into this one.
        WriterCase{"SameOffsetOnePeriodLater", 64, SHORT_PERIODS, 4096, {{9'999'167, 10}}, {{0, 24, 10}}},
        WriterCase{"WaitedLongerGoesAtOnce", 64, SHORT_PERIODS, 4096, {{LONG_AGO, 10}}, {{0, 0, 10}}},
        // Handed over 100 us into the first period: due 100 us (4.8, so 5 frames) into the second.
        WriterCase{"HandedOverDuringThisPeriodWaitsForTheNext", 64, SHORT_PERIODS, 4096, {{10'000'100, 10}},
                   {{1, 5, 10}}},
        // 100 us later: 600 us (28.8, so 29 frames) into the period, never before its time.
        WriterCase{"EachPieceAtItsOwnOffset", 64, SHORT_PERIODS, 4096, {{9'999'167, 3}, {9'999'267, 3}},
                   {{0, 24, 3}, {0, 29, 3}}},
        WriterCase{"PieceLargerThanTheBufferCarriesOver", 64, SHORT_PERIODS, 100, {{LONG_AGO, 250}, {LONG_AGO, 20}},
                   {{0, 0, 100}, {1, 0, 100}, {2, 0, 50}, {2, 0, 20}}},
        WriterCase{"FullBufferHoldsTheNextPiece", 64, SHORT_PERIODS, 30, {{LONG_AGO, 30}, {LONG_AGO, 30}},
                   {{0, 0, 30}, {1, 0, 30}}},
        // 1024 bytes fill the wire's backlog; the third piece of 512 waits until 512 have left
        // (512 x 320 us = 163.84 ms, 7864.32 frames, so frame 7865).
        WriterCase{"BurstPacedToTheWireRate", 8192, {10'000'000}, 4096,
                   {{LONG_AGO, 512}, {LONG_AGO, 512}, {LONG_AGO, 512}},
                   {{0, 0, 512}, {0, 0, 512}, {0, 7865, 512}}},
        // In periods of 64 frames (1333 us) it waits 122 periods: 163.84 ms from the start of
        // the first is 7864.32 frames, 56.32 frames (57) into the 123rd period (index 122).
        WriterCase{"PacedPieceWaitsForItsPeriod", 64,
                   [] {
                     std::vector<uint64_t> starts;
                     for (uint64_t i = 0; i < 124; ++i)
                       starts.push_back(10'000'000 + i * 1'333);
                     return starts;
                   }(),
                   4096, {{LONG_AGO, 512}, {LONG_AGO, 512}, {LONG_AGO, 512}},
                   {{0, 0, 512}, {0, 0, 512}, {122, 57, 512}}},
        // The pacer's clock counts on across a new sample rate: 4096 frames are 85.333 ms at
        // 48 kHz, then 42.666 ms at 96 kHz; the third piece is ready at 163.84 ms, 35.84 ms
        // (3440.64, so 3441 frames at 96 kHz) into the third period.
        WriterCase{"PacedAcrossANewSampleRate", 4096, {10'000'000, 10'085'333, 10'128'000}, 4096,
                   {{LONG_AGO, 512}, {LONG_AGO, 512}, {LONG_AGO, 512}},
                   {{0, 0, 512}, {0, 0, 512}, {2, 3441, 512}}, {48'000, 96'000, 96'000}},
        WriterCase{"NothingQueued", 64, SHORT_PERIODS, 4096, {}, {}}),
    [](const testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.pszName); });

// The sender writes a piece's header and its bytes one after the other; a piece goes out
// only once all of it is there.
TEST(JackPeriods, PieceWaitsUntilAllOfItIsInTheRing) {
  const Bytes piece = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F};
  FakeRing ring;
  ring.Push(LONG_AGO, piece, 3);
  JackPeriodWriter writer(48'000);
  FakePortBuffer first(0, 4096, 64);
  EXPECT_EQ(writer.WritePeriod(ring, first, 64, SHORT_PERIODS[0]), 0u);
  writer.EndPeriod(64);
  EXPECT_TRUE(first.m_events.empty());
  ring.PushRest(piece, 3);
  FakePortBuffer second(1, 4096, 64);
  EXPECT_EQ(writer.WritePeriod(ring, second, 64, SHORT_PERIODS[1]), 8u);
  EXPECT_EQ(second.m_events, (std::vector<WrittenEvent>{{1, 0, 8}}));
  EXPECT_EQ(second.m_data, std::vector<Bytes>{piece});
}

}  // namespace
