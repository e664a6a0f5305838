// The upgrade data file: loading with every failure, the track windows, the readers at the
// ends of their windows and the sizes of events.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/upgrade_config.h"
#include "model/upgrade_data.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

Bytes BigEndian(std::uint32_t value, int nBytes) {
    Bytes out;
    for (int i = nBytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

Bytes Header(const std::string& magic, std::uint16_t format, std::uint16_t tracks,
             std::uint32_t headerLength = 6) {
    Bytes out(magic.begin(), magic.end());
    Append(out, BigEndian(headerLength, 4));
    Append(out, BigEndian(format, 2));
    Append(out, BigEndian(tracks, 2));
    Append(out, BigEndian(480, 2));
    return out;
}

Bytes Chunk(const Bytes& body, const std::string& tag = "MTrk") {
    Bytes out(tag.begin(), tag.end());
    Append(out, BigEndian(static_cast<std::uint32_t>(body.size()), 4));
    Append(out, body);
    return out;
}

// A track of one System Exclusive message and the end-of-track event.
const Bytes kSysExTrack = {0x00, 0xF0, 0x05, 0x7D, 0x10, 0x01, 0x02, 0xF7,
                           0x00, 0xFF, 0x2F, 0x00};

Bytes DataFile(const std::string& magic, const std::vector<Bytes>& tracks) {
    Bytes out = Header(magic, 1, static_cast<std::uint16_t>(tracks.size()));
    for (const Bytes& body : tracks) Append(out, Chunk(body));
    return out;
}

class UpgradeDataFile : public testing::Test {
protected:
    void SetUp() override {
        g_config = UpgradeConfig{};
        // A folder of this run alone: two checkouts testing at once must not share one.
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "upgrade_data_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern << ": " << std::strerror(errno);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const Bytes& bytes) {
        std::string path = (m_dir / "data.bin").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path m_dir;
    CUpgradeData m_data;
};

TEST_F(UpgradeDataFile, FreshObjectHoldsNothingAndIsOk) {
    EXPECT_EQ(m_data.GetStatus(), DATA_OK);
    EXPECT_EQ(m_data.GetImage(), nullptr);
    EXPECT_TRUE(m_data.IndexChunks());
    EXPECT_EQ(m_data.GetStatus(), DATA_OK);
}

TEST_F(UpgradeDataFile, LoadsNZemByDefaultAndIndexesTheWindows) {
    Bytes second = {0x00, 0xFF, 0x2F, 0x00};
    ASSERT_TRUE(m_data.Load(Write(DataFile("NZem", {kSysExTrack, second}))));
    EXPECT_EQ(m_data.GetStatus(), DATA_OK);
    EXPECT_EQ(m_data.GetFormat(), 1);
    EXPECT_EQ(m_data.GetTrackCount(), 2);
    EXPECT_EQ(m_data.GetDivision(), 480);
    EXPECT_EQ(m_data.GetTrackWindow(0).nOffset, 14u);
    EXPECT_EQ(m_data.GetTrackWindow(0).nLength, 8u + kSysExTrack.size());
    EXPECT_EQ(m_data.GetTrackWindow(1).nOffset, 14u + 8 + kSysExTrack.size());
    EXPECT_EQ(m_data.GetTrackWindow(1).nLength, 8u + second.size());
    EXPECT_EQ(m_data.GetTrackWindow(2).nLength, 0u);
    // The image addresses the events through the window: the SysEx status byte.
    EXPECT_EQ(m_data.GetImage()[m_data.GetTrackWindow(0).nOffset + TRACK_EVENTS_START + 1], 0xF0);
}

TEST_F(UpgradeDataFile, SmfIsChosenOnlyByExactlySMF) {
    std::string mthd = Write(DataFile("MThd", {kSysExTrack}));
    g_config.data_format = "SMF";
    EXPECT_EQ(ExpectedHeaderMagic(), "MThd");
    EXPECT_TRUE(m_data.Load(mthd));
    for (const char* format : {"", "smf", "SMF ", "NZem"}) {
        g_config.data_format = format;
        EXPECT_EQ(ExpectedHeaderMagic(), "NZem");
        EXPECT_FALSE(m_data.Load(mthd)) << format;
        EXPECT_EQ(m_data.GetStatus(), DATA_BAD_FORMAT);
    }
}

TEST_F(UpgradeDataFile, TrailingBytesAfterTheLastChunkAreIgnored) {
    Bytes file = DataFile("NZem", {kSysExTrack});
    Append(file, {0x01, 0x02, 0x03, 'M', 'T'});
    ASSERT_TRUE(m_data.Load(Write(file)));
    EXPECT_EQ(m_data.GetTrackWindow(0).nLength, 8u + kSysExTrack.size());
}

TEST_F(UpgradeDataFile, MissingFileIsNotFound) {
    EXPECT_FALSE(m_data.Load((m_dir / "absent.bin").string()));
    EXPECT_EQ(m_data.GetStatus(), DATA_NOT_FOUND);
}

TEST_F(UpgradeDataFile, FolderCannotBeOpened) {
    EXPECT_FALSE(m_data.Load(m_dir.string()));
    EXPECT_EQ(m_data.GetStatus(), DATA_OPEN_FAILED);
}

TEST_F(UpgradeDataFile, EmptyFileFailsAndLeavesTheStatus) {
    EXPECT_FALSE(m_data.Load((m_dir / "absent.bin").string()));
    EXPECT_FALSE(m_data.Load(Write({})));
    EXPECT_EQ(m_data.GetStatus(), DATA_NOT_FOUND);
}

TEST_F(UpgradeDataFile, FailedLoadAfterAGoodOneLeavesNoWindowIntoTheOldImage) {
    ASSERT_TRUE(m_data.Load(Write(DataFile("NZem", {kSysExTrack}))));
    EXPECT_FALSE(m_data.Load((m_dir / "absent.bin").string()));
    EXPECT_EQ(m_data.GetImage(), nullptr);
    EXPECT_EQ(m_data.GetTrackWindow(0).nLength, 0u);
    std::uint32_t nPos = TRACK_EVENTS_START;
    EXPECT_EQ(m_data.ReadByte(nPos, 0), 0);
    EXPECT_EQ(m_data.GetStatus(), DATA_BAD_FORMAT);
}

struct BadFileCase {
    const char* name;
    Bytes file;
    DataFormatFault fault;  // what the loader names as the reason
    int nTrack;             // the track chunk it concerns, -1 for the header
    std::uint32_t nOffset;  // where that chunk starts
};

std::ostream& operator<<(std::ostream& os, const BadFileCase& c) { return os << c.name; }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) Append(out, part);
    return out;
}

Bytes Truncated(Bytes bytes, std::size_t nLess) {
    bytes.resize(bytes.size() - nLess);
    return bytes;
}

using F = DataFormatFault;
// kSysExTrack's chunk is 8 + 12 bytes long, so a second chunk starts at 14 + 20 = 34.
const BadFileCase kBadFiles[] = {
    {"ShorterThanTheHeader", Truncated(Header("NZem", 0, 1), 1), F::SHORT_HEADER, -1, 0},
    {"HeaderOnly", Header("NZem", 0, 1), F::MISSING_TRACK, 0, 14},
    {"WrongTag", Concat({Header("NZeM", 0, 1), Chunk(kSysExTrack)}), F::WRONG_TAG, -1, 0},
    {"HeaderLengthNotSix", Concat({Header("NZem", 0, 1, 7), Chunk(kSysExTrack)}), F::WRONG_HEADER_LENGTH, -1, 0},
    {"FormatThree", Concat({Header("NZem", 3, 1), Chunk(kSysExTrack)}), F::BAD_FORMAT_WORD, -1, 0},
    {"NoTracks", Concat({Header("NZem", 0, 0), Chunk(kSysExTrack)}), F::BAD_TRACK_COUNT, -1, 0},
    {"SeventeenTracks", Concat({Header("NZem", 1, 17), Chunk(kSysExTrack)}), F::BAD_TRACK_COUNT, -1, 0},
    {"SecondChunkNotATrack",
     Concat({Header("NZem", 1, 2), Chunk(kSysExTrack), Chunk(kSysExTrack, "MTrK")}), F::NOT_A_TRACK, 1, 34},
    {"LastChunkOneByteShort",
     Truncated(Concat({Header("NZem", 1, 2), Chunk(kSysExTrack), Chunk(kSysExTrack)}), 1), F::TRACK_PAST_END, 1, 34},
    {"FewerChunksThanTracks", Concat({Header("NZem", 1, 2), Chunk(kSysExTrack)}), F::MISSING_TRACK, 1, 34},
    {"ChunkLengthCutInTheMiddle", Concat({Header("NZem", 1, 1), {'M', 'T', 'r', 'k', 0, 0}}), F::MISSING_TRACK, 0, 14},
    {"ChunkLengthWrappingAround",
     Concat({Header("NZem", 1, 1), {'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFC}, kSysExTrack}), F::TRACK_PAST_END, 0,
     14},
};

class BadDataFile : public UpgradeDataFile, public testing::WithParamInterface<BadFileCase> {};

TEST_P(BadDataFile, FailsWithBadFormatAndNamesTheFault) {
    EXPECT_FALSE(m_data.Load(Write(GetParam().file)));
    EXPECT_EQ(m_data.GetStatus(), DATA_BAD_FORMAT);
    const DataFormatProblem problem = m_data.GetFormatProblem();
    EXPECT_EQ(problem.fault, GetParam().fault);
    EXPECT_EQ(problem.nTrack, GetParam().nTrack);
    EXPECT_EQ(problem.nOffset, GetParam().nOffset);
}

TEST_F(UpgradeDataFile, GoodLoadAfterABadOneNamesNoFault) {
    EXPECT_FALSE(m_data.Load(Write(Concat({Header("NZem", 3, 1), Chunk(kSysExTrack)}))));
    ASSERT_TRUE(m_data.Load(Write(DataFile("NZem", {kSysExTrack}))));
    EXPECT_EQ(m_data.GetFormatProblem().fault, DataFormatFault::NONE);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadDataFile, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFileCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(UpgradeDataFile, SixteenTracksLoad) {
    std::vector<Bytes> tracks(16, Bytes{0x00, 0xFF, 0x2F, 0x00});
    ASSERT_TRUE(m_data.Load(Write(DataFile("NZem", tracks))));
    EXPECT_EQ(m_data.GetTrackCount(), 16);
    EXPECT_EQ(m_data.GetTrackWindow(15).nLength, 12u);
}

// A loaded file whose first track holds exactly the given bytes, for the readers.
class TrackReaders : public UpgradeDataFile {
protected:
    void LoadTrack(const Bytes& body) { ASSERT_TRUE(m_data.Load(Write(DataFile("NZem", {body})))); }
    std::uint32_t End() const { return m_data.GetTrackWindow(0).nLength; }
};

TEST_F(TrackReaders, ReadByteAtTheWindowEnd) {
    LoadTrack({0x11, 0x22});
    std::uint32_t nPos = End() - 1;
    EXPECT_EQ(m_data.ReadByte(nPos, 0), 0x22);
    EXPECT_EQ(nPos, End());
    EXPECT_EQ(m_data.GetStatus(), DATA_OK);
    EXPECT_EQ(m_data.ReadByte(nPos, 0), 0);
    EXPECT_EQ(nPos, End());
    EXPECT_EQ(m_data.GetStatus(), DATA_BAD_FORMAT);
}

TEST_F(TrackReaders, ReadUInt24AndUInt32NeedAllTheirBytes) {
    LoadTrack({0x01, 0x02, 0x03, 0x04});
    std::uint32_t nPos = End() - 3;
    EXPECT_EQ(m_data.ReadUInt24(nPos, 0), 0x020304u);
    EXPECT_EQ(nPos, End());
    nPos = TRACK_EVENTS_START;
    EXPECT_EQ(m_data.ReadUInt32(nPos, 0), 0x01020304u);
    EXPECT_EQ(m_data.GetStatus(), DATA_OK);

    nPos = End() - 2;
    EXPECT_EQ(m_data.ReadUInt24(nPos, 0), 0u);
    EXPECT_EQ(nPos, End() - 2);
    EXPECT_EQ(m_data.GetStatus(), DATA_BAD_FORMAT);

    LoadTrack({0x01, 0x02, 0x03, 0x04});
    nPos = End() - 3;
    EXPECT_EQ(m_data.ReadUInt32(nPos, 0), 0u);
    EXPECT_EQ(nPos, End() - 3);
    EXPECT_EQ(m_data.GetStatus(), DATA_BAD_FORMAT);
}

TEST_F(TrackReaders, ReadersStayInsideTheirOwnTrack) {
    ASSERT_TRUE(m_data.Load(Write(DataFile("NZem", {{0x7F}, {0x55, 0x66}}))));
    std::uint32_t nPos = TRACK_EVENTS_START;
    EXPECT_EQ(m_data.ReadByte(nPos, 1), 0x55);
    EXPECT_EQ(m_data.ReadUInt24(nPos = TRACK_EVENTS_START, 0), 0u);  // would reach track 1
    EXPECT_EQ(m_data.GetStatus(), DATA_BAD_FORMAT);
}

TEST_F(TrackReaders, ReadVarLen) {
    LoadTrack({0x81, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x80, 0x80, 0x80, 0x01, 0x81});
    std::uint32_t nPos = TRACK_EVENTS_START;
    EXPECT_EQ(m_data.ReadVarLen(nPos, 0), 128u);
    EXPECT_EQ(nPos, TRACK_EVENTS_START + 2);
    EXPECT_EQ(m_data.ReadVarLen(nPos, 0), 127u);
    EXPECT_EQ(nPos, TRACK_EVENTS_START + 3);
    EXPECT_EQ(m_data.ReadVarLen(nPos, 0), 0x0FFFFFFFu);
    // Five bytes: the bits above 32 are lost.
    EXPECT_EQ(m_data.ReadVarLen(nPos, 0), 0x00000001u);
    EXPECT_EQ(m_data.GetStatus(), DATA_OK);
    // The last quantity is cut by the window end: the position stays after what was read.
    EXPECT_EQ(m_data.ReadVarLen(nPos, 0), 0u);
    EXPECT_EQ(nPos, End());
    EXPECT_EQ(m_data.GetStatus(), DATA_BAD_FORMAT);
}

struct EventCase {
    const char* name;
    std::uint8_t status;
    Bytes data;              // the track bytes after the status byte
    std::uint32_t expected;  // 0 with DATA_BAD_FORMAT, anything else with the status kept
};

std::ostream& operator<<(std::ostream& os, const EventCase& c) { return os << c.name; }

const EventCase kEvents[] = {
    {"NoteOff", 0x80, {0x3C, 0x00}, 2},
    {"NoteOnChannel4", 0x93, {0x3C, 0x40}, 2},
    {"PolyPressure", 0xA1, {0x3C, 0x40}, 2},
    {"Controller", 0xBF, {0x07, 0x64}, 2},
    {"PitchBend", 0xE0, {0x00, 0x40}, 2},
    {"ProgramChangeChannel6", 0xC5, {0x01}, 1},
    {"ChannelPressure", 0xD2, {0x01}, 1},
    {"SysEx", 0xF0, {0x05, 0x7D, 0x10, 0x01, 0x02, 0xF7}, 6},
    {"SysExTwoByteLength", 0xF0, Concat({{0x81, 0x00}, Bytes(128, 0x01)}), 130},
    {"SysExContinuation", 0xF7, {0x01, 0xF7}, 2},
    {"EndOfTrack", 0xFF, {0x2F, 0x00}, 2},
    {"Tempo", 0xFF, {0x51, 0x03, 0x07, 0xA1, 0x20}, 5},
    {"SysExReachingPastTheTrack", 0xF0, {0x06, 0x7D, 0x10, 0x01, 0x02, 0xF7}, 0},
    {"SysExLengthCutByTheTrack", 0xF0, {0x81}, 0},
    {"MetaWithoutLength", 0xFF, {0x2F}, 0},
    {"MetaWithoutType", 0xFF, {}, 0},
    {"NoteCutByTheTrack", 0x90, {0x3C}, 0},
    {"ProgramChangeAtTheTrackEnd", 0xC0, {}, 0},
    {"TimingClock", 0xF8, {0x00, 0x00}, 0},
    {"SongPosition", 0xF2, {0x00, 0x00}, 0},
    {"DataByte", 0x40, {0x00, 0x00}, 0},
    {"Reset", 0xFE, {0x00}, 0},
};

// The edges of the sized ranges: data bytes below 80, system common F1 to F6, real time F8 to FE.
TEST(EventStatus, OnlyChannelMessagesSysExAndMetaEventsAreSized) {
    for (const std::uint8_t status : {0x80, 0xEF, 0xF0, 0xF7, 0xFF}) EXPECT_TRUE(IsSizedEventStatus(status)) << +status;
    for (const std::uint8_t status : {0x00, 0x7F, 0xF1, 0xF6, 0xF8, 0xFE}) EXPECT_FALSE(IsSizedEventStatus(status)) << +status;
}

class EventLength : public TrackReaders, public testing::WithParamInterface<EventCase> {};

TEST_P(EventLength, SizesTheEventInsideTheTrack) {
    const EventCase& c = GetParam();
    Bytes body = {c.status};
    Append(body, c.data);
    LoadTrack(body);
    const std::uint32_t nPos = TRACK_EVENTS_START + 1;
    EXPECT_EQ(m_data.EventDataLength(c.status, nPos, 0), c.expected);
    EXPECT_EQ(m_data.GetStatus(), c.expected == 0 ? DATA_BAD_FORMAT : DATA_OK);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventLength, testing::ValuesIn(kEvents),
                         [](const testing::TestParamInfo<EventCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TrackReaders, HugeSysExLengthDoesNotWrapAroundTheWindow) {
    LoadTrack({0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0xF7});
    EXPECT_EQ(m_data.EventDataLength(0xF0, TRACK_EVENTS_START + 1, 0), 0u);
    EXPECT_EQ(m_data.GetStatus(), DATA_BAD_FORMAT);
}

// The transmitter holds the loaded data and walks window 0 with the track walker, which
// reads the data without changing it.
class SysExCounter : public CTrackVisitor {
public:
    bool OnSysEx(const TrackSysExEvent&) override {
        ++m_nCount;
        return true;
    }
    int m_nCount = 0;
};

TEST_F(UpgradeDataFile, WalkOfTheFirstTrackLeavesTheDataAsItWas) {
    Bytes track = {0x00, 0xF0, 0x02, 0x7D, 0xF7, 0x10, 0xF0, 0x02, 0x7D, 0xF7,
                   0x00, 0xC0, 0x05, 0x00, 0xFF, 0x2F, 0x00};
    const CUpgradeData& data = m_data;
    ASSERT_TRUE(m_data.Load(Write(DataFile("NZem", {track}))));
    SysExCounter counter;
    EXPECT_EQ(WalkTrack(data.GetTrack(0), counter).end, TrackWalkEnd::END_OF_TRACK);
    EXPECT_EQ(counter.m_nCount, 2);
    EXPECT_EQ(data.GetStatus(), DATA_OK);
}

}  // namespace
