// The transmitter's walk of the first track against a recording output and a clock that
// only moves when the sender waits: when each message leaves, how it is cut into pieces and
// buffers, which events are sent, the progress, and the end of a transmission.
#include "midi/midi_device_list.h"
#include "transmit/sysex_sender.h"
#include "transmit/transfer_clock.h"
#include "model/upgrade_config.h"
#include "transmit_data_maker.h"
#include "transmit_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include <unistd.h>

namespace {

using namespace transmit_data;
using namespace transmit_test;

Bytes WithF0(const Bytes& data) { return Concat({{0xF0}, data}); }

constexpr uint32_t CHOSEN_DEVICE = 2;

class Transmission : public testing::Test {
protected:
  void SetUp() override {
    g_config = UpgradeConfig{};
    g_config.data_format = "SMF";
    g_nMidiOutDevice = CHOSEN_DEVICE;
  }

  void TearDown() override {
    g_config = UpgradeConfig{};
    g_nMidiOutDevice = MIDI_MAPPER;
    std::filesystem::remove(m_path);
  }

  // Loads a data file whose first track holds these events, as start-up does.
  void LoadTrack(const Bytes& events) {
    m_nTrackLength = static_cast<uint32_t>(events.size());
    ASSERT_TRUE(WriteFile(m_path, MidiFile(events)));
    ASSERT_TRUE(m_data.Load(m_path));
  }

  TransferResult Send() {
    return m_sender.SendUpgradeData(m_out, m_clock, [this](int nPosition) { m_progress.push_back(nPosition); });
  }

  TransferResult RunThread() {
    return TransferThreadProc(m_sender, m_out, m_clock, [this](int nPosition) { m_progress.push_back(nPosition); },
                              [this] {
                                ++m_nGoToYes;
                                m_nGoToYesMs = m_clock.GetMs();
                                m_nCallsAtGoToYes = m_out.m_calls.size();
                              });
  }

  // The time each message started to leave: the blocks that begin with F0.
  std::vector<int64_t> GetMessageTimes() const {
    std::vector<int64_t> times;
    for (const SentBlock& block : m_out.m_sent)
      if (!block.bytes.empty() && block.bytes.front() == 0xF0)
        times.push_back(block.nMs);
    return times;
  }

  std::vector<size_t> GetBlockSizes() const {
    std::vector<size_t> sizes;
    for (const SentBlock& block : m_out.m_sent)
      sizes.push_back(block.bytes.size());
    return sizes;
  }

  const std::string m_path = testing::TempDir() + "transmit_sender_" + std::to_string(getpid()) + ".mid";
  FakeClock m_clock;
  RecordingMidiOut m_out{m_clock};
  CUpgradeData m_data;
  CSysExSender m_sender{m_data};
  uint32_t m_nTrackLength = 0;
  std::vector<int> m_progress;
  int m_nGoToYes = 0;
  int64_t m_nGoToYesMs = -1;
  size_t m_nCallsAtGoToYes = 0;
};

TEST_F(Transmission, MessagesLeaveAtTheirSongTimeThroughTheChosenOutput) {
  const Bytes a = SysExData(10, 1), b = SysExData(20, 2), c = SysExData(30, 3);
  LoadTrack(Concat({TempoEvent(0, 500000), SysExEvent(0, a), SysExEvent(96, b), SysExEvent(96, c), EndOfTrackEvent(0)}));

  const TransferResult result = Send();

  EXPECT_EQ(GetMessageTimes(), (std::vector<int64_t>{0, 500, 1000}));
  EXPECT_EQ(m_out.GetAllBytes(), Concat({WithF0(a), WithF0(b), WithF0(c)}));
  EXPECT_EQ(m_out.m_calls, (std::vector<std::string>{"open 2", "send 11", "send 21", "send 31", "close"}));
  EXPECT_EQ(result.output, MidiResult::OK);
  EXPECT_TRUE(result.bWholeTrack);
  EXPECT_EQ(result.nMessages, 3u);
  EXPECT_EQ(result.nBytes, 63u);
}

struct TimeBaseCase {
  const char* pszName;
  Bytes events;                      // the track, end-of-track added
  std::vector<int64_t> dueMs;        // when each System Exclusive message leaves
  std::vector<uint8_t> firstBytes;   // the first byte after F0 of each message sent
};

void PrintTo(const TimeBaseCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class TransmissionTimeBase : public Transmission, public testing::WithParamInterface<TimeBaseCase> {};

TEST_P(TransmissionTimeBase, MessagesLeaveWhenDue) {
  LoadTrack(Concat({GetParam().events, EndOfTrackEvent(0)}));
  Send();
  EXPECT_EQ(GetMessageTimes(), GetParam().dueMs);
  std::vector<uint8_t> firstBytes;
  for (const SentBlock& block : m_out.m_sent)
    if (block.bytes.size() > 1 && block.bytes[0] == 0xF0)
      firstBytes.push_back(block.bytes[1]);
  EXPECT_EQ(firstBytes, GetParam().firstBytes) << "other messages were sent than the System Exclusive ones";
}

const Bytes MSG_1 = {0x01, 0xF7};
const Bytes MSG_2 = {0x02, 0xF7};

INSTANTIATE_TEST_SUITE_P(
    Cases, TransmissionTimeBase,
    testing::Values(
        // 500000 microseconds a quarter at 24 clocks: 96 ticks are 500 ms.
        TimeBaseCase{"DefaultsWithoutTempoOrTimeSignature", Concat({SysExEvent(96, MSG_1)}), {500}, {0x01}},
        // Clocks of 48 halve the whole count, the 96 ticks before the event too.
        TimeBaseCase{"TimeSignatureRescalesTheWholeCount",
                     Concat({SysExEvent(96, MSG_1), TimeSignatureEvent(0, 48), SysExEvent(96, MSG_2)}),
                     {500, 500},
                     {0x01, 0x02}},
        TimeBaseCase{"LaterTempoRescalesTheWholeCount",
                     Concat({SysExEvent(96, MSG_1), TempoEvent(0, 250000), SysExEvent(96, MSG_2)}),
                     {500, 500},
                     {0x01, 0x02}},
        TimeBaseCase{"ClocksOfZeroKeepThePreviousClocks",
                     Concat({TimeSignatureEvent(0, 48), TimeSignatureEvent(0, 0), SysExEvent(192, MSG_1)}),
                     {500},
                     {0x01}},
        // 100000 ticks at 1000000 microseconds a quarter: the product passes 32 bits.
        TimeBaseCase{"ProductNeedsSixtyFourBits",
                     Concat({TempoEvent(0, 1000000), SysExEvent(100000, MSG_1)}),
                     {1041666},
                     {0x01}},
        TimeBaseCase{"SkippedEventsStillCountTheirDeltaTimes",
                     Concat({SysExEvent(0, MSG_1), NoteOnEvent(48), EscapeEvent(24, {0xF8}), SysExEvent(24, MSG_2)}),
                     {0, 500},
                     {0x01, 0x02}},
        TimeBaseCase{"RunningStatusSendsSystemExclusive",
                     Concat({SysExEvent(0, MSG_1), SysExEvent(96, MSG_2, false)}),
                     {0, 500},
                     {0x01, 0x02}},
        TimeBaseCase{"RunningStatusSetsTempo",
                     Concat({TempoEvent(0, 250000), TempoEvent(0, 125000, false), SysExEvent(96, MSG_1)}),
                     {125},
                     {0x01}},
        // Note on, then a second note under running status (48 ticks), then the message.
        TimeBaseCase{"RunningStatusChannelMessagesAreSkipped",
                     Concat({NoteOnEvent(0), {0x30, 0x3E, 0x64}, SysExEvent(48, MSG_1)}),
                     {500},
                     {0x01}}),
    [](const testing::TestParamInfo<TimeBaseCase>& info) { return std::string(info.param.pszName); });

struct SplitCase {
  const char* pszName;
  size_t nDataBytes;  // after F0, F7 included
  std::vector<size_t> pieces;
};

void PrintTo(const SplitCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class TransmissionSplit : public Transmission, public testing::WithParamInterface<SplitCase> {};

TEST_P(TransmissionSplit, MessageGoesOutInPiecesOfAtMost512Bytes) {
  const Bytes data = SysExData(GetParam().nDataBytes, 5);
  LoadTrack(Concat({SysExEvent(0, data), EndOfTrackEvent(0)}));
  Send();
  EXPECT_EQ(GetBlockSizes(), GetParam().pieces);
  EXPECT_EQ(m_out.GetAllBytes(), WithF0(data));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TransmissionSplit,
    testing::Values(SplitCase{"Bytes600", 600, {512, 89}},
                    SplitCase{"Bytes511FillOnePiece", 511, {512}},
                    SplitCase{"Bytes512NeedASecondPiece", 512, {512, 1}},
                    SplitCase{"Bytes2000", 2000, {512, 512, 512, 465}},
                    SplitCase{"OnlyF7", 1, {2}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.pszName); });

// Seventeen pieces use the sixteen buffers in turn and then the first again, whether the
// pieces belong to one long message or to many short ones.
TEST_F(Transmission, SeventeenPiecesWrapAroundTheSixteenBuffers) {
  for (bool bOneMessage : {true, false}) {
    SCOPED_TRACE(bOneMessage ? "one message of 17 pieces" : "17 messages of one piece");
    Bytes events;
    if (bOneMessage) {
      events = SysExEvent(0, SysExData(511 + 16 * 512));
    } else {
      for (int i = 0; i < 17; ++i)
        events = Concat({events, SysExEvent(1, SysExData(20, static_cast<uint32_t>(i)))});
    }
    LoadTrack(Concat({events, EndOfTrackEvent(0)}));
    m_out.m_sent.clear();
    Send();
    ASSERT_EQ(m_out.m_sent.size(), 17u);
    std::set<const uint8_t*> buffers;
    for (size_t i = 0; i < 16; ++i)
      buffers.insert(m_out.m_sent[i].pBuffer);
    EXPECT_EQ(buffers.size(), 16u) << "the first sixteen pieces did not use sixteen buffers";
    EXPECT_EQ(m_out.m_sent[16].pBuffer, m_out.m_sent[0].pBuffer) << "the seventeenth piece did not reuse buffer 0";
  }
}

// A slow output delays a message that is due meanwhile, but not the ones after it: the
// schedule counts from the start, not from the previous message.
TEST_F(Transmission, LateMessagesDoNotShiftTheSchedule) {
  LoadTrack(Concat({SysExEvent(0, SysExData(600)), SysExEvent(96, MSG_1), SysExEvent(96, MSG_2), EndOfTrackEvent(0)}));
  m_out.m_sendTime = 300ms;  // the first message's two pieces take until 600 ms
  Send();
  EXPECT_EQ(GetMessageTimes(), (std::vector<int64_t>{0, 600, 1000}));
}

TEST_F(Transmission, EachTransmissionStartsAgainFromTheBeginning) {
  LoadTrack(Concat({TimeSignatureEvent(0, 48), SysExEvent(96, SysExData(700)), SysExEvent(96, MSG_1), EndOfTrackEvent(0)}));
  Send();
  const std::vector<SentBlock> first = m_out.m_sent;
  m_out.m_sent.clear();
  m_clock.Advance(10s);
  Send();
  ASSERT_EQ(m_out.m_sent.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(m_out.m_sent[i].bytes, first[i].bytes);
    EXPECT_EQ(m_out.m_sent[i].pBuffer, first[i].pBuffer);
    EXPECT_EQ(m_out.m_sent[i].nMs - 10000 - first.back().nMs, first[i].nMs) << "piece " << i;
  }
}

// Once per event the position after it, held at 99 until the output has closed without a
// failure; only then 100.
TEST_F(Transmission, ProgressFollowsThePositionOncePerEventAndReaches100AfterTheClose) {
  const Bytes tempo = TempoEvent(0, 500000), message = SysExEvent(10, SysExData(100)), end = EndOfTrackEvent(0);
  LoadTrack(Concat({tempo, message, message, end}));
  ASSERT_EQ(tempo.size() + 2 * message.size() + end.size(), 217u);
  Send();
  // The track window is 8 + 217 bytes (events of 7, 103, 103 and 4 bytes after the 8-byte
  // chunk header); after each event the position is 15, 118, 221 and 225 of those 225, the
  // last held at 99 until the output has closed.
  EXPECT_EQ(m_progress, (std::vector<int>{6, 52, 98, 99, 100}));
}

TEST_F(Transmission, TrackWithoutEndOfTrackEndsAtItsEnd) {
  LoadTrack(Concat({SysExEvent(0, MSG_1), SysExEvent(96, MSG_2)}));
  const TransferResult result = Send();
  EXPECT_EQ(GetMessageTimes(), (std::vector<int64_t>{0, 500}));
  ASSERT_FALSE(m_progress.empty());
  EXPECT_EQ(m_progress.back(), 100);
  EXPECT_TRUE(result.bWholeTrack);
  EXPECT_EQ(m_out.m_calls.back(), "close");
}

struct MalformedCase {
  const char* pszName;
  Bytes badEvent;
};

void PrintTo(const MalformedCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class TransmissionMalformed : public Transmission, public testing::WithParamInterface<MalformedCase> {};

// The walk stops at an event it cannot size; what came before stays sent, nothing of the
// bad event or after it goes out, and the output is closed as usual.
TEST_P(TransmissionMalformed, WalkStopsBeforeTheBadEvent) {
  LoadTrack(Concat({SysExEvent(0, MSG_1), GetParam().badEvent, SysExEvent(0, MSG_2), EndOfTrackEvent(0)}));
  const TransferResult result = Send();
  EXPECT_EQ(m_out.GetAllBytes(), WithF0(MSG_1));
  EXPECT_FALSE(result.bWholeTrack);
  EXPECT_EQ(m_out.m_calls.back(), "close");
}

INSTANTIATE_TEST_SUITE_P(
    Events, TransmissionMalformed,
    testing::Values(MalformedCase{"StatusOfNoKnownSize", {0x00, 0xF8}},
                    // A length of 4000 bytes where the track has a few left.
                    MalformedCase{"SystemExclusiveRunningPastTheTrack", {0x00, 0xF0, 0x9F, 0x20, 0x7D}}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.pszName); });

TEST_F(Transmission, OutputThatCannotBeOpenedSendsNothingAndStillMovesOn) {
  LoadTrack(Concat({SysExEvent(0, MSG_1), EndOfTrackEvent(0)}));
  g_config.time_end = 2;
  m_out.m_openResult = MidiResult::OPEN_FAILED;
  const TransferResult result = RunThread();
  EXPECT_EQ(m_out.m_calls, (std::vector<std::string>{"open 2"}));
  EXPECT_EQ(m_progress, (std::vector<int>{0}));
  EXPECT_EQ(result.output, MidiResult::OPEN_FAILED);
  EXPECT_EQ(m_nGoToYes, 1);
  EXPECT_EQ(m_nGoToYesMs, 2000);
}

// Nothing is sent after the output's first failure: whatever followed could not be trusted
// to arrive either. The output is still closed, and the bar never reaches 100.
TEST_F(Transmission, FailedSendStopsTheWalk) {
  LoadTrack(Concat({SysExEvent(0, SysExData(600)), SysExEvent(96, MSG_2), EndOfTrackEvent(0)}));
  m_out.m_sendResult = MidiResult::SEND_FAILED;
  m_out.m_failureReason = {MidiReasonKind::JACK_SERVER_STOPPED};
  const TransferResult result = Send();
  EXPECT_EQ(result.output, MidiResult::SEND_FAILED);
  EXPECT_EQ(result.reason, MidiReason{MidiReasonKind::JACK_SERVER_STOPPED});
  EXPECT_EQ(m_out.m_calls, (std::vector<std::string>{"open 2", "send 512", "close"}));
  EXPECT_EQ(result.nMessages, 0u);
  EXPECT_EQ(result.nBytes, 0u);
  EXPECT_FALSE(result.bWholeTrack);
  EXPECT_TRUE(m_progress.empty() || m_progress.back() < 100);
}

// A failure that the output notices while the transmitter waits for the next message (a
// server gone, a connection removed) stops the walk within one check interval, long before
// that message is due.
TEST_F(Transmission, FailureNoticedWhileWaitingStopsTheWalkWithinACheckInterval) {
  LoadTrack(Concat({SysExEvent(0, MSG_1), SysExEvent(960, MSG_2), EndOfTrackEvent(0)}));  // the second at 5 s
  m_out.m_nFaultAtMs = 1230;
  m_out.m_failureReason = {MidiReasonKind::CONNECTION_REMOVED, "capture:in"};
  const TransferResult result = Send();
  EXPECT_EQ(result.output, MidiResult::SEND_FAILED);
  EXPECT_EQ(result.reason, (MidiReason{MidiReasonKind::CONNECTION_REMOVED, "capture:in"}));
  EXPECT_EQ(m_out.m_calls, (std::vector<std::string>{"open 2", "send 3", "close"}));
  EXPECT_GE(m_clock.GetMs(), 1230);
  EXPECT_LE(m_clock.GetMs(), 1330) << "the failure was noticed late";
  EXPECT_EQ(result.nMessages, 1u);
  ASSERT_FALSE(m_progress.empty());
  EXPECT_LT(m_progress.back(), 100);
}

// The last bytes may still be lost at the close (a lost cycle reported late): then the bar
// stays below 100 although every event was walked.
TEST_F(Transmission, FailedCloseKeepsTheBarBelow100) {
  LoadTrack(Concat({SysExEvent(0, MSG_1), EndOfTrackEvent(0)}));
  m_out.m_closeResult = MidiResult::SEND_FAILED;
  const TransferResult result = Send();
  EXPECT_EQ(result.output, MidiResult::SEND_FAILED);
  EXPECT_TRUE(result.bWholeTrack);
  EXPECT_EQ(m_progress, (std::vector<int>{76, 99}));  // positions 13 and 17 of 17
}

// While it waits the transmitter looks at the output at least every 100 ms, and not on a
// clock of its own: the waits are slices of the same absolute schedule.
TEST_F(Transmission, LongWaitLooksAtTheOutputEveryHundredMilliseconds) {
  LoadTrack(Concat({SysExEvent(192, MSG_1), EndOfTrackEvent(0)}));  // due at 1000 ms
  Send();
  EXPECT_EQ(GetMessageTimes(), (std::vector<int64_t>{1000}));
  EXPECT_GE(m_out.m_nChecks, 10);
}

// A stop asked for (Ctrl-C, the wizard closed) while the transmitter waits for the next
// message ends the walk within a check interval: the messages sent are whole, the output is
// closed, the bar stays below 100 and the count tells how far of the whole it got.
TEST_F(Transmission, StopRequestedWhileWaitingEndsBeforeTheNextMessage) {
  LoadTrack(Concat({SysExEvent(0, MSG_1), SysExEvent(96, SysExData(600)), SysExEvent(960, MSG_2), EndOfTrackEvent(0)}));
  const TransferResult result = m_sender.SendUpgradeData(
      m_out, m_clock, [this](int nPosition) { m_progress.push_back(nPosition); },
      [this] { return m_clock.GetMs() >= 1230; });
  EXPECT_TRUE(result.bStopped);
  EXPECT_EQ(result.output, MidiResult::OK);
  EXPECT_FALSE(result.bWholeTrack);
  EXPECT_EQ(m_out.m_calls, (std::vector<std::string>{"open 2", "send 3", "send 512", "send 89", "close"}));
  EXPECT_EQ(result.nMessages, 2u);
  EXPECT_EQ(result.nBytes, 604u);
  EXPECT_LE(m_clock.GetMs(), 1330) << "the stop was noticed late";
  ASSERT_FALSE(m_progress.empty());
  EXPECT_LT(m_progress.back(), 100);
  const TrackSysExTotals totals = m_sender.CountSysEx();
  EXPECT_EQ(totals.nMessages, 3u);
  EXPECT_EQ(totals.nBytes, 607u);
}

// A stop asked for during the end wait cuts it short, and a stopped transfer never asks the
// wizard to move on: whoever stopped it decides what comes next.
TEST_F(Transmission, StoppedTransferNeitherWaitsNorMovesOn) {
  LoadTrack(Concat({SysExEvent(0, MSG_1), SysExEvent(960, MSG_2), EndOfTrackEvent(0)}));
  g_config.time_end = 10;
  int64_t nStopAtMs = 1000;  // before the second message
  const auto run = [&] {
    return TransferThreadProc(
        m_sender, m_out, m_clock, [](int) {}, [this] { ++m_nGoToYes; }, [&] { return m_clock.GetMs() >= nStopAtMs; });
  };
  EXPECT_TRUE(run().bStopped);
  EXPECT_LE(m_clock.GetMs(), 1100);
  nStopAtMs = m_clock.GetMs() + 5000 + 3000;  // after both messages, in the end wait
  const int64_t nStartMs = m_clock.GetMs();
  const TransferResult whole = run();
  EXPECT_FALSE(whole.bStopped);
  EXPECT_EQ(whole.nMessages, 2u);
  EXPECT_LE(m_clock.GetMs() - nStartMs, 8100) << "the end wait went on after the stop";
  EXPECT_EQ(m_nGoToYes, 0);
}

struct EndWaitCase {
  const char* pszName;
  int32_t nTimeEnd;  // "time(end)" of common.txt
  int64_t nWaitMs;
};

void PrintTo(const EndWaitCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class TransmissionEndWait : public Transmission, public testing::WithParamInterface<EndWaitCase> {};

// The wizard is asked to move on once, after the output is closed and the end time has passed.
TEST_P(TransmissionEndWait, WizardMovesOnAfterTheEndTime) {
  LoadTrack(Concat({SysExEvent(96, MSG_1), EndOfTrackEvent(0)}));
  g_config.time_end = GetParam().nTimeEnd;
  RunThread();
  EXPECT_EQ(m_nGoToYes, 1);
  EXPECT_EQ(m_nGoToYesMs, 500 + GetParam().nWaitMs);
  EXPECT_EQ(m_nCallsAtGoToYes, m_out.m_calls.size());
  EXPECT_EQ(m_out.m_calls.back(), "close");
  EXPECT_EQ(m_progress.front(), 0);
  EXPECT_EQ(m_progress.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(Times, TransmissionEndWait,
                         testing::Values(EndWaitCase{"Zero", 0, 0}, EndWaitCase{"ThreeSeconds", 3, 3000},
                                         EndWaitCase{"NegativeWaitsNotAtAll", -5, 0}),
                         [](const testing::TestParamInfo<EndWaitCase>& info) { return std::string(info.param.pszName); });

// The system clock's promise, which the transmitter's schedule rests on: SleepUntil never
// returns before the due time. Many short waits, some shorter than the stretch the clock
// spins, some longer than it, each checked against the monotonic clock on return.
TEST(SteadyTransferClock, NeverReturnsBeforeTheDueTime) {
  SteadyTransferClock clock;
  int nEarly = 0;
  std::chrono::nanoseconds worst{0};
  for (int i = 0; i < 400; ++i) {
    const auto tDue = std::chrono::steady_clock::now() + std::chrono::microseconds(10 + (i % 25) * 60);
    clock.SleepUntil(tDue);
    const auto tBack = std::chrono::steady_clock::now();
    if (tBack < tDue) {
      ++nEarly;
      worst = std::max(worst, std::chrono::nanoseconds(tDue - tBack));
    }
  }
  EXPECT_EQ(nEarly, 0) << "returned early by up to " << worst.count() << " ns";
}

}  // namespace
