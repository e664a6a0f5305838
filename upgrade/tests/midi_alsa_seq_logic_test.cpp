// The ALSA backend's logic that needs no sequencer: which ports become outputs, how blocks
// are cut and paced to the MIDI wire rate, and what the sequencer's announcements mean for
// an open output. (The backend itself runs against the kernel's sequencer in the tests of
// midi_alsa_kernel_test.cpp, inside a virtual machine.)
#include "alsa/alsa_seq_logic.h"
#include "midi_reason_text.h"
#include "model/message_catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Output list ----

SeqPortInfo MidiPort(int nClient, int nPort, const char* pszClient, const char* pszPort) {
  return {nClient, nPort, std::string(pszClient), pszPort, true};
}

struct ListCase {
  const char* pszName;
  std::vector<SeqPortInfo> ports;
  std::vector<std::string> expected;
};

void PrintTo(const ListCase& listCase, std::ostream* pOut) { *pOut << listCase.pszName; }

class SeqOutputList : public testing::TestWithParam<ListCase> {};

TEST_P(SeqOutputList, OffersTheRightPortsUnderReadableNames) {
  std::vector<std::string> names;
  for (const SeqOutput& output : BuildSeqOutputList(GetParam().ports))
    names.push_back(output.name);
  EXPECT_EQ(names, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeqOutputList,
    testing::Values(
        ListCase{"OrderedByClientThenPort",
                 {MidiPort(24, 1, "UM-2", "UM-2 MIDI 2"), MidiPort(14, 0, "Midi Through", "Midi Through Port-0"),
                  MidiPort(24, 0, "UM-2", "UM-2 MIDI 1")},
                 {"Midi Through Port-0 (14:0)", "UM-2 MIDI 1 (24:0)", "UM-2 MIDI 2 (24:1)"}},
        ListCase{"ClientNamePrefixedWhenThePortLacksIt",
                 {MidiPort(128, 0, "FLUID Synth (812)", "Synth input port (812:0)")},
                 {"FLUID Synth (812): Synth input port (812:0) (128:0)"}},
        ListCase{"PortsThatTakeNoMidiLeftOut",
                 {SeqPortInfo{0, 1, std::string("System"), "Announce", false}, MidiPort(20, 0, "USB", "USB MIDI 1")},
                 {"USB MIDI 1 (20:0)"}},
        ListCase{"UnreadableNamesLeftOut",
                 {SeqPortInfo{20, 0, std::nullopt, "MIDI 1", true}, MidiPort(21, 0, "", "MIDI 1"),
                  MidiPort(22, 0, "Box", ""), MidiPort(23, 0, "Box", "Box MIDI 1")},
                 {"Box MIDI 1 (23:0)"}},
        ListCase{"NoPortsNoOutputs", {}, {}}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.pszName); });

TEST(SeqOutputList, EntriesKeepTheAddressOfTheirPort) {
  const std::vector<SeqOutput> outputs =
      BuildSeqOutputList({MidiPort(24, 1, "UM-2", "UM-2 MIDI 2"), MidiPort(14, 0, "Midi Through", "Midi Through Port-0")});
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(std::make_pair(outputs[0].nClient, outputs[0].nPort), std::make_pair(14, 0));
  EXPECT_EQ(std::make_pair(outputs[1].nClient, outputs[1].nPort), std::make_pair(24, 1));
}

// ---- Pacing ----

class FakeClock final : public SeqClock {
public:
  static constexpr uint64_t START = 5'000'000;
  uint64_t GetMicros() override { return m_t; }
  void SleepUntil(uint64_t t) override {
    EXPECT_GT(t, m_t) << "slept without need";
    m_t = std::max(m_t, t);
  }
  void Advance(uint64_t d) { m_t += d; }
  uint64_t m_t = START;
};

class RecordingSink final : public SeqEventSink {
public:
  struct Event {
    uint64_t t;
    Bytes bytes;
    MidiBlockKind kind;
  };
  explicit RecordingSink(FakeClock& clock) : m_clock(clock) {}
  bool WriteEvent(std::span<const uint8_t> piece, MidiBlockKind kind) override {
    if (m_events.size() == m_nRefuseAt)
      return false;
    m_events.push_back({m_clock.GetMicros(), Bytes(piece.begin(), piece.end()), kind});
    return true;
  }
  Bytes AllBytes() const {
    Bytes all;
    for (const Event& event : m_events)
      all.insert(all.end(), event.bytes.begin(), event.bytes.end());
    return all;
  }
  FakeClock& m_clock;
  std::vector<Event> m_events;
  size_t m_nRefuseAt = SIZE_MAX;
};

Bytes Counting(size_t n, uint8_t first = 0) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<uint8_t>((first + i) & 0x7F);
  return bytes;
}

class SeqPacing : public testing::Test {
protected:
  FakeClock m_clock;
  RecordingSink m_sink{m_clock};
  SeqPacedWriter m_writer{m_sink, m_clock};
};

TEST_F(SeqPacing, BlocksPassUnchangedAndLongOnesAreCutIntoPieces) {
  Bytes start = Counting(700);
  start[0] = 0xF0;  // a System Exclusive start without its end
  const Bytes end = {0x11, 0x22, 0xF7};
  ASSERT_TRUE(m_writer.Send(start, MidiBlockKind::SYSEX_PIECE));
  ASSERT_TRUE(m_writer.Send(end, MidiBlockKind::SYSEX_PIECE));
  ASSERT_EQ(m_sink.m_events.size(), 3u);
  EXPECT_EQ(m_sink.m_events[0].bytes, Bytes(start.begin(), start.begin() + 512));
  EXPECT_EQ(m_sink.m_events[1].bytes, Bytes(start.begin() + 512, start.end()));
  EXPECT_EQ(m_sink.m_events[2].bytes, end);
}

struct KindCase {
  const char* pszName;
  Bytes block;
  MidiBlockKind kind;
};

void PrintTo(const KindCase& kindCase, std::ostream* pOut) { *pOut << kindCase.pszName; }

class SeqBlockKind : public testing::TestWithParam<KindCase> {};

// Every piece becomes an event of the kind its block was given as, never one guessed from
// its first byte: a middle piece of a malformed System Exclusive message that starts with
// 80 to FE still travels as raw bytes.
TEST_P(SeqBlockKind, EveryPieceKeepsTheKindItWasSentAs) {
  FakeClock clock;
  RecordingSink sink(clock);
  SeqPacedWriter writer(sink, clock);
  ASSERT_TRUE(writer.Send(GetParam().block, GetParam().kind));
  ASSERT_FALSE(sink.m_events.empty());
  for (const RecordingSink::Event& event : sink.m_events)
    EXPECT_EQ(event.kind, GetParam().kind);
  EXPECT_EQ(sink.AllBytes(), GetParam().block);
}

Bytes LongMiddlePieceStartingWith(uint8_t first) {
  Bytes piece(700, 0x11);
  piece[0] = first;
  piece[512] = 0x90;  // the start of its second piece looks like a note on
  return piece;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SeqBlockKind,
    testing::Values(KindCase{"SysExStart", {0xF0, 0x7D, 0x01}, MidiBlockKind::SYSEX_PIECE},
                    KindCase{"SysExMiddle", {0x12, 0x34, 0x56}, MidiBlockKind::SYSEX_PIECE},
                    KindCase{"SysExEnd", {0x12, 0xF7}, MidiBlockKind::SYSEX_PIECE},
                    KindCase{"MalformedMiddleStartingWithNoteOn", {0x90, 0x3C, 0x64}, MidiBlockKind::SYSEX_PIECE},
                    KindCase{"MalformedMiddleStartingWithFE", {0xFE, 0x01}, MidiBlockKind::SYSEX_PIECE},
                    KindCase{"LongMalformedMiddle", LongMiddlePieceStartingWith(0x80), MidiBlockKind::SYSEX_PIECE},
                    KindCase{"NoteOn", {0x90, 0x3C, 0x64}, MidiBlockKind::MESSAGES},
                    KindCase{"ProgramChange", {0xC0, 0x05}, MidiBlockKind::MESSAGES}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.pszName); });

// A long burst: the first MAX_BACKLOG bytes go at once, after that the writes never run
// ahead of 3125 bytes a second, and they are not held back longer than that either.
TEST_F(SeqPacing, BurstIsPacedToTheWireRate) {
  Bytes all;
  for (int i = 0; i < 40; ++i) {
    const Bytes block = Counting(512, static_cast<uint8_t>(i));
    all.insert(all.end(), block.begin(), block.end());
    ASSERT_TRUE(m_writer.Send(block, MidiBlockKind::SYSEX_PIECE));
  }
  EXPECT_EQ(m_sink.AllBytes(), all);

  size_t nBefore = 0;
  for (const RecordingSink::Event& event : m_sink.m_events) {
    const uint64_t tElapsed = event.t - FakeClock::START;
    EXPECT_LE(nBefore + event.bytes.size(), WirePacer::MAX_BACKLOG + tElapsed / WirePacer::MICROS_PER_BYTE)
        << "ahead of the wire at " << tElapsed << " us";
    nBefore += event.bytes.size();
  }
  EXPECT_EQ(m_sink.m_events[1].t, FakeClock::START);
  EXPECT_EQ(m_sink.m_events.back().t - FakeClock::START, (all.size() - WirePacer::MAX_BACKLOG) * 320);
}

TEST_F(SeqPacing, AfterAPauseTheBacklogStartsEmptyButGrantsNoCatchUp) {
  ASSERT_TRUE(m_writer.Send(Counting(1024), MidiBlockKind::SYSEX_PIECE));
  m_clock.Advance(10'000'000);  // long idle: the wire emptied long ago
  const uint64_t tResume = m_clock.GetMicros();
  ASSERT_TRUE(m_writer.Send(Counting(512), MidiBlockKind::SYSEX_PIECE));
  ASSERT_TRUE(m_writer.Send(Counting(512), MidiBlockKind::SYSEX_PIECE));
  ASSERT_TRUE(m_writer.Send(Counting(512), MidiBlockKind::SYSEX_PIECE));
  ASSERT_EQ(m_sink.m_events.size(), 5u);
  EXPECT_EQ(m_sink.m_events[2].t, tResume);
  EXPECT_EQ(m_sink.m_events[3].t, tResume);
  EXPECT_EQ(m_sink.m_events[4].t, tResume + 512 * 320);
}

TEST_F(SeqPacing, WaitUntilDrainedReturnsWhenTheLastByteHasLeftTheWire) {
  ASSERT_TRUE(m_writer.Send(Counting(600), MidiBlockKind::SYSEX_PIECE));
  m_writer.WaitUntilDrained();
  EXPECT_EQ(m_clock.GetMicros(), FakeClock::START + 600 * 320);
}

TEST_F(SeqPacing, WaitUntilDrainedDoesNotSleepWhenNothingIsOnTheWire) {
  m_writer.WaitUntilDrained();  // the fake clock fails the test on a needless sleep
  EXPECT_EQ(m_clock.GetMicros(), FakeClock::START);
}

TEST_F(SeqPacing, RefusedPieceEndsTheSend) {
  m_sink.m_nRefuseAt = 1;
  EXPECT_FALSE(m_writer.Send(Counting(1500), MidiBlockKind::SYSEX_PIECE));
  EXPECT_EQ(m_sink.m_events.size(), 1u);
}

// ---- What the announcements mean ----

constexpr SeqAddress OUR_PORT{128, 0};
constexpr SeqAddress DESTINATION{24, 0};

struct WatchCase {
  const char* pszName;
  std::function<void(SeqOutputWatch&)> notices;
  SeqFault expected;
  std::string reason;
};

void PrintTo(const WatchCase& watchCase, std::ostream* pOut) { *pOut << watchCase.pszName; }

class SeqWatch : public testing::TestWithParam<WatchCase> {};

TEST_P(SeqWatch, KeepsTheMostTellingFaultOfTheOutputAndNamesIt) {
  SeqOutputWatch watch(OUR_PORT, DESTINATION, "UM-2 MIDI 1 (24:0)");
  GetParam().notices(watch);
  EXPECT_EQ(watch.GetFault(), GetParam().expected);
  EXPECT_EQ(DescribeMidiReason(watch.DescribeFault(), LANGUAGE_ENGLISH), GetParam().reason);
}

const std::string UNPLUGGED = "the MIDI interface UM-2 MIDI 1 (24:0) was unplugged or removed";
const std::string DISCONNECTED = "the connection to UM-2 MIDI 1 (24:0) was removed";

INSTANTIATE_TEST_SUITE_P(
    Cases, SeqWatch,
    testing::Values(
        WatchCase{"NothingAnnounced", [](SeqOutputWatch&) {}, SeqFault::NONE, ""},
        WatchCase{"DestinationClientLeft", [](SeqOutputWatch& w) { w.OnClientExit(24); }, SeqFault::DESTINATION_GONE,
                  UNPLUGGED},
        WatchCase{"DestinationPortLeft", [](SeqOutputWatch& w) { w.OnPortExit({24, 0}); }, SeqFault::DESTINATION_GONE,
                  UNPLUGGED},
        WatchCase{"OtherClientsAndPortsLeft",
                  [](SeqOutputWatch& w) {
                    w.OnClientExit(25);
                    w.OnPortExit({24, 1});
                    w.OnPortExit({0, 0});
                  },
                  SeqFault::NONE, ""},
        WatchCase{"OurConnectionRemoved", [](SeqOutputWatch& w) { w.OnUnsubscribed({128, 0}, {24, 0}); },
                  SeqFault::CONNECTION_REMOVED, DISCONNECTED},
        WatchCase{"OtherConnectionsRemoved",
                  [](SeqOutputWatch& w) {
                    w.OnUnsubscribed({128, 0}, {14, 0});
                    w.OnUnsubscribed({129, 0}, {24, 0});
                    w.OnUnsubscribed({24, 0}, {128, 0});
                  },
                  SeqFault::NONE, ""},
        WatchCase{"UnplugAnnouncesTheConnectionFirst",
                  [](SeqOutputWatch& w) {
                    w.OnUnsubscribed({128, 0}, {24, 0});
                    w.OnPortExit({24, 0});
                    w.OnClientExit(24);
                  },
                  SeqFault::DESTINATION_GONE, UNPLUGGED},
        WatchCase{"EventRefused", [](SeqOutputWatch& w) { w.OnEventRefused("No such device"); },
                  SeqFault::EVENT_REFUSED, "the ALSA sequencer refused an event for UM-2 MIDI 1 (24:0): No such device"},
        WatchCase{"FirstRefusalNamed",
                  [](SeqOutputWatch& w) {
                    w.OnEventRefused("Cannot allocate memory");
                    w.OnEventRefused("No such device");
                  },
                  SeqFault::EVENT_REFUSED,
                  "the ALSA sequencer refused an event for UM-2 MIDI 1 (24:0): Cannot allocate memory"},
        WatchCase{"RefusalExplainedByTheRemovedConnection",
                  [](SeqOutputWatch& w) {
                    w.OnEventRefused("No such device");
                    w.OnUnsubscribed({128, 0}, {24, 0});
                  },
                  SeqFault::CONNECTION_REMOVED, DISCONNECTED},
        WatchCase{"NoticesLost", [](SeqOutputWatch& w) { w.OnNoticesLost(); }, SeqFault::NOTICES_LOST,
                  "the ALSA sequencer's notices about UM-2 MIDI 1 (24:0) overflowed, so a removal may have gone "
                  "unnoticed"},
        WatchCase{"LostNoticesThenTheCause",
                  [](SeqOutputWatch& w) {
                    w.OnNoticesLost();
                    w.OnClientExit(24);
                  },
                  SeqFault::DESTINATION_GONE, UNPLUGGED}),
    [](const testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.pszName); });

}  // namespace
