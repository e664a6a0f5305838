// The reading of a track chunk's events: variable-length quantities, and the events one by one
// with their song position and status under both rules of running status.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/track_walker.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct VarLenCase {
    const char* pszName;
    Bytes bytes;
    std::optional<std::uint32_t> expected;
    std::uint32_t nPosAfter;
};

void PrintTo(const VarLenCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class VariableLength : public testing::TestWithParam<VarLenCase> {};

TEST_P(VariableLength, ReadsSevenBitsAByteUntilTheLastByte) {
    const VarLenCase& c = GetParam();
    // A buffer of the exact size, so that the sanitizer sees any read beyond it.
    const std::unique_ptr<std::uint8_t[]> pBytes(new std::uint8_t[c.bytes.size()]);
    std::copy(c.bytes.begin(), c.bytes.end(), pBytes.get());
    std::uint32_t nPos = 0;
    EXPECT_EQ(ReadVariableLength({pBytes.get(), c.bytes.size()}, nPos), c.expected);
    EXPECT_EQ(nPos, c.nPosAfter);
}

const VarLenCase kVarLens[] = {
    {"OneByte", {0x7F, 0x55}, 127, 1},
    {"TwoBytes", {0x81, 0x00}, 128, 2},
    {"FourBytes", {0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, 4},
    // Bits beyond 32 are lost, however many bytes there are.
    {"FiveBytesLoseTheHighBits", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFF, 5},
    // The position stays after what was consumed.
    {"CutShort", {0x81, 0x80}, std::nullopt, 2},
    {"Nothing", {}, std::nullopt, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, VariableLength, testing::ValuesIn(kVarLens),
                         [](const testing::TestParamInfo<VarLenCase>& info) { return std::string(info.param.pszName); });

struct ExpectedEvent {
    std::uint32_t nEventPos;
    std::uint32_t nTicks;
    std::uint8_t status;
    bool bRunningStatus;
    std::uint32_t nNextPos;  // 0 for the event that does not fit
};

struct ReaderCase {
    const char* pszName;
    RunningStatusRule rule;
    Bytes events;                       // the track after its tag and length, which take 8 bytes
    std::vector<ExpectedEvent> expected;
    TrackStep last;                     // how the reading ends; a bad event is the last expected one
};

void PrintTo(const ReaderCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class TrackReading : public testing::TestWithParam<ReaderCase> {};

TEST_P(TrackReading, GivesEachEventWithItsPositionAndStatus) {
    const ReaderCase& c = GetParam();
    Bytes track = {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(c.events.size())};
    track.insert(track.end(), c.events.begin(), c.events.end());
    const std::unique_ptr<std::uint8_t[]> pTrack(new std::uint8_t[track.size()]);
    std::copy(track.begin(), track.end(), pTrack.get());

    CTrackReader reader({pTrack.get(), track.size()}, c.rule);
    std::vector<ExpectedEvent> events;
    TrackEvent event;
    TrackStep step = TrackStep::EVENT;
    while ((step = reader.Next(event)) != TrackStep::TRACK_END) {
        events.push_back({event.nEventPos, event.nTicks, event.status, event.bRunningStatus, event.nNextPos});
        if (step == TrackStep::BAD_EVENT) break;
    }
    EXPECT_EQ(step, c.last);
    ASSERT_EQ(events.size(), c.expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].nEventPos, c.expected[i].nEventPos) << "event " << i;
        EXPECT_EQ(events[i].nTicks, c.expected[i].nTicks) << "event " << i;
        EXPECT_EQ(events[i].status, c.expected[i].status) << "event " << i;
        EXPECT_EQ(events[i].bRunningStatus, c.expected[i].bRunningStatus) << "event " << i;
        EXPECT_EQ(events[i].nNextPos, c.expected[i].nNextPos) << "event " << i;
    }
}

constexpr RunningStatusRule ANY = RunningStatusRule::ANY_STATUS;
constexpr RunningStatusRule SMF = RunningStatusRule::CHANNEL_STATUS_AFTER_META;

const ReaderCase kReadings[] = {
    {"SysExThenEndOfTrack", ANY, {0x00, 0xF0, 0x02, 0x7D, 0xF7, 0x10, 0xFF, 0x2F, 0x00},
     {{8, 0, 0xF0, false, 13}, {13, 16, 0xFF, false, 17}}, TrackStep::TRACK_END},
    {"DeltaTimesAddUp", ANY, {0x81, 0x00, 0xC0, 0x05, 0x7F, 0xC0, 0x06},
     {{8, 128, 0xC0, false, 12}, {12, 255, 0xC0, false, 15}}, TrackStep::TRACK_END},
    {"RunningStatusOnSysEx", ANY, {0x00, 0xF0, 0x01, 0xF7, 0x05, 0x01, 0xF7},
     {{8, 0, 0xF0, false, 12}, {12, 5, 0xF0, true, 15}}, TrackStep::TRACK_END},
    // The transmitter's rule takes 3C for a meta type and 40 for a length past the end.
    {"AfterMetaTheMetaStatusRunsOn", ANY, {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x40},
     {{8, 0, 0x90, false, 12}, {12, 0, 0xFF, false, 16}, {16, 0, 0xFF, true, 0}}, TrackStep::BAD_EVENT},
    {"AfterMetaTheChannelStatusRunsOn", SMF, {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x40},
     {{8, 0, 0x90, false, 12}, {12, 0, 0xFF, false, 16}, {16, 0, 0x90, true, 19}}, TrackStep::TRACK_END},
    {"NoStatusYetIsBad", ANY, {0x00, 0x7F, 0x01}, {{8, 0, 0x00, true, 0}}, TrackStep::BAD_EVENT},
    // Data bytes up to two make an unknown channel message.
    {"NoStatusYetTakesTheDataBytes", SMF, {0x00, 0x7F, 0x01, 0x00, 0xC0, 0x05},
     {{8, 0, 0x00, true, 11}, {11, 0, 0xC0, false, 14}}, TrackStep::TRACK_END},
    {"NoStatusAfterMetaWithoutChannelStatus", SMF, {0x00, 0xFF, 0x01, 0x00, 0x00, 0x7F, 0x7E, 0x00, 0x90, 0x3C, 0x40},
     {{8, 0, 0xFF, false, 12}, {12, 0, 0x00, true, 15}, {15, 0, 0x90, false, 19}}, TrackStep::TRACK_END},
    {"UnsizedStatus", ANY, {0x00, 0xF8, 0x00}, {{8, 0, 0xF8, false, 0}}, TrackStep::BAD_EVENT},
    {"SysExPastTheEnd", SMF, {0x00, 0xF0, 0x05, 0x7D, 0xF7}, {{8, 0, 0xF0, false, 0}}, TrackStep::BAD_EVENT},
    {"EndsInsideADeltaTime", ANY, {0x00, 0xC0, 0x05, 0x81}, {{8, 0, 0xC0, false, 11}}, TrackStep::TRACK_END},
    {"EndsAfterADeltaTime", ANY, {0x00, 0xC0, 0x05, 0x00}, {{8, 0, 0xC0, false, 11}}, TrackStep::TRACK_END},
    {"EmptyTrack", ANY, {}, {}, TrackStep::TRACK_END},
};

INSTANTIATE_TEST_SUITE_P(Cases, TrackReading, testing::ValuesIn(kReadings),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.pszName); });

}  // namespace
