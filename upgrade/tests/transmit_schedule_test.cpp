// The schedule of a transfer: which messages it holds, whole, with their due times and how
// the walk ended, for tracks of every kind of event; and that the transmitter sends exactly
// that schedule, message for message and millisecond for millisecond.
#include "midi/midi_device_list.h"
#include "model/upgrade_config.h"
#include "transmit/sysex_sender.h"
#include "transmit/transfer_schedule.h"
#include "transmit_data_maker.h"
#include "transmit_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

using namespace transmit_data;
using namespace transmit_test;

struct Message {
  uint32_t nDueMs;
  Bytes bytes;  // as the instrument receives it, F0 first
  bool operator==(const Message&) const = default;
};

void PrintTo(const Message& m, std::ostream* pOut) {
  *pOut << m.nDueMs << " ms:";
  for (uint8_t b : m.bytes)
    *pOut << ' ' << std::hex << int{b} << std::dec;
}

class ScheduleFixture : public testing::Test {
protected:
  void SetUp() override {
    g_config = UpgradeConfig{};
    g_config.data_format = "SMF";
  }
  void TearDown() override {
    g_config = UpgradeConfig{};
    g_nMidiOutDevice = MIDI_MAPPER;
    std::filesystem::remove(m_path);
  }

  void LoadFile(const Bytes& file) {
    ASSERT_TRUE(WriteFile(m_path, file));
    ASSERT_TRUE(m_data.Load(m_path));
  }

  std::vector<Message> Messages(const TransferSchedule& schedule) const {
    std::vector<Message> messages;
    for (const ScheduledSysEx& m : schedule.messages)
      messages.push_back({m.nDueMs, GetScheduledMessageBytes(m_data.GetTrack(TRANSFER_TRACK), m)});
    return messages;
  }

  const std::string m_path = testing::TempDir() + "transmit_schedule_" + std::to_string(getpid()) + ".mid";
  CUpgradeData m_data;
};

struct ScheduleCase {
  const char* pszName;
  Bytes events;  // the whole first track
  std::vector<Message> messages;
  TrackWalkEnd end;
};

void PrintTo(const ScheduleCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class TransferScheduleOf : public ScheduleFixture, public testing::WithParamInterface<ScheduleCase> {};

TEST_P(TransferScheduleOf, HoldsEveryMessageWholeWhenDue) {
  LoadFile(MidiFile(GetParam().events));
  const TransferSchedule schedule = BuildTransferSchedule(m_data);
  EXPECT_EQ(Messages(schedule), GetParam().messages);
  EXPECT_EQ(schedule.end, GetParam().end);
  uint64_t nBytes = 0;
  for (const Message& m : GetParam().messages)
    nBytes += m.bytes.size();
  EXPECT_EQ(schedule.nBytes, nBytes);
}

const Bytes A = {0x7D, 0x01, 0xF7};
const Bytes B = {0x7D, 0x02, 0xF7};
const Bytes C = {0x7D, 0x03, 0xF7};
const Bytes F0A = {0xF0, 0x7D, 0x01, 0xF7};
const Bytes F0B = {0xF0, 0x7D, 0x02, 0xF7};
const Bytes F0C = {0xF0, 0x7D, 0x03, 0xF7};

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferScheduleOf,
    testing::Values(
        ScheduleCase{"TempoOfHalfASecond",
                     Concat({TempoEvent(0, 500000), SysExEvent(0, A), SysExEvent(96, B), SysExEvent(96, C),
                             EndOfTrackEvent(0)}),
                     {{0, F0A}, {500, F0B}, {1000, F0C}},
                     TrackWalkEnd::END_OF_TRACK},
        ScheduleCase{"ClocksOf48HalveTheWholeSongTime",
                     Concat({SysExEvent(0, A), SysExEvent(96, B), TimeSignatureEvent(0, 48), SysExEvent(96, C),
                             EndOfTrackEvent(0)}),
                     {{0, F0A}, {500, F0B}, {500, F0C}},
                     TrackWalkEnd::END_OF_TRACK},
        ScheduleCase{"LaterTempoRescalesTheWholeCount",
                     Concat({SysExEvent(96, A), TempoEvent(0, 1000000), SysExEvent(0, B), EndOfTrackEvent(0)}),
                     {{500, F0A}, {1000, F0B}},
                     TrackWalkEnd::END_OF_TRACK},
        ScheduleCase{"NotesAndEscapesAreNotSentButTheirDeltasCount",
                     Concat({SysExEvent(0, A), NoteOnEvent(48), EscapeEvent(48, {0x01}), SysExEvent(0, B),
                             EndOfTrackEvent(0)}),
                     {{0, F0A}, {500, F0B}},
                     TrackWalkEnd::END_OF_TRACK},
        ScheduleCase{"RunningStatusSysEx", Concat({SysExEvent(0, A), SysExEvent(96, B, false), EndOfTrackEvent(0)}),
                     {{0, F0A}, {500, F0B}},
                     TrackWalkEnd::END_OF_TRACK},
        ScheduleCase{"NoEndOfTrack", Concat({SysExEvent(0, A), SysExEvent(96, B)}), {{0, F0A}, {500, F0B}},
                     TrackWalkEnd::TRACK_END},
        ScheduleCase{"AnEventOfNoKnownSizeEndsIt", Concat({SysExEvent(0, A), Bytes{0x00, 0xF8}, SysExEvent(0, B)}),
                     {{0, F0A}},
                     TrackWalkEnd::BAD_EVENT},
        ScheduleCase{"NoSysExAtAll", Concat({NoteOnEvent(0), EndOfTrackEvent(0)}), {}, TrackWalkEnd::END_OF_TRACK}),
    [](const testing::TestParamInfo<ScheduleCase>& info) { return info.param.pszName; });

TEST_F(ScheduleFixture, EachMessageKnowsWhereTheNextEventStarts) {
  // Events of 6 bytes each from position 8: 00 F0 03 7D 01 F7.
  LoadFile(MidiFile(Concat({SysExEvent(0, A), SysExEvent(0, B), EndOfTrackEvent(0)})));
  const TransferSchedule schedule = BuildTransferSchedule(m_data);
  ASSERT_EQ(schedule.messages.size(), 2u);
  EXPECT_EQ(schedule.messages[0].nNextPos, 14u);
  EXPECT_EQ(schedule.messages[1].nNextPos, 20u);
  EXPECT_EQ(schedule.nTrackLength, 24u);  // 8 + two events + 00 FF 2F 00
}

// What the transmitter hands its output, joined into whole messages at the time each began.
std::vector<Message> JoinSentMessages(const RecordingMidiOut& out) {
  std::vector<Message> messages;
  for (const SentBlock& block : out.m_sent) {
    if (!block.bytes.empty() && block.bytes.front() == 0xF0)
      messages.push_back({static_cast<uint32_t>(block.nMs), {}});
    messages.back().bytes.insert(messages.back().bytes.end(), block.bytes.begin(), block.bytes.end());
  }
  return messages;
}

TEST_F(ScheduleFixture, TheTransmitterSendsExactlyTheSchedule) {
  // Long messages go out in pieces; the schedule holds each whole.
  const DemoUpgrade demo = MakeDemoUpgrade(120, 1500, 8);
  LoadFile(demo.file);
  FakeClock clock;
  RecordingMidiOut out(clock);
  CSysExSender sender(m_data);
  sender.SendUpgradeData(out, clock, [](int) {});

  const std::vector<Message> scheduled = Messages(BuildTransferSchedule(m_data));
  ASSERT_EQ(scheduled.size(), demo.messages.size());
  for (size_t i = 0; i < scheduled.size(); ++i)
    EXPECT_EQ(scheduled[i], (Message{demo.messages[i].nDueMs, demo.messages[i].bytes})) << "message " << i;
  EXPECT_EQ(JoinSentMessages(out), scheduled);
}

}  // namespace
