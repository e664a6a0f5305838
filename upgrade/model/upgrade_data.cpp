// Loading, indexing and reading the upgrade data file.
#include "model/upgrade_data.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

#include <sys/stat.h>

#include "model/upgrade_config.h"

namespace {

constexpr std::uint32_t kTrackTag = 0x4D54726B;  // "MTrk"

std::uint16_t BigEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Four tag bytes in quotes, each byte that is no printable ASCII as "?".
std::string Tag(const std::uint8_t* p) {
    std::string tag;
    for (int i = 0; i < 4; ++i) tag += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    return "\"" + tag + "\"";
}

}  // namespace

CUpgradeData g_upgradeData;

std::string_view ExpectedHeaderMagic(const UpgradeConfig& config) {
    return config.data_format == "SMF" ? "MThd" : "NZem";
}

bool CUpgradeData::Load(const std::string& path) { return Load(OpenRegularFile(path)); }

bool CUpgradeData::Load(const OpenedFile& file, std::string_view headerMagic) {
    FreeImage();
    if (file.status != OpenStatus::OPENED) {
        m_nStatus = file.status == OpenStatus::NOT_FOUND ? DATA_NOT_FOUND : DATA_OPEN_FAILED;
        return false;
    }
    struct stat status {};
    if (fstat(fileno(file.file.get()), &status) != 0 || status.st_size < 0) {
        m_nStatus = DATA_OPEN_FAILED;
        return false;
    }
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size == 0) return false;
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        m_nStatus = DATA_NO_MEMORY;
        return false;
    }
    std::unique_ptr<std::uint8_t[]> image(new (std::nothrow) std::uint8_t[size]);
    if (!image) {
        m_nStatus = DATA_NO_MEMORY;
        return false;
    }
    if (std::fread(image.get(), 1, size, file.file.get()) != size) {
        m_nStatus = DATA_OPEN_FAILED;
        return false;
    }
    m_pImage = std::move(image);
    m_nImageSize = static_cast<std::uint32_t>(size);

    bool bIndexed = IndexChunks(headerMagic);
    m_nStatus = bIndexed ? DATA_OK : DATA_BAD_FORMAT;
    return bIndexed;
}

bool CUpgradeData::IndexChunks(std::string_view headerMagic) {
    m_wTrackCount = 0;
    m_formatProblem = DataFormatProblem{};
    for (TrackWindow& window : m_tracks) window = TrackWindow{};
    if (!m_pImage) {
        m_nStatus = DATA_OK;
        return true;
    }
    m_nStatus = DATA_BUSY;
    std::uint32_t nPos = CheckHeader(headerMagic);
    if (nPos == 0) return false;

    for (int i = 0; i < m_wTrackCount; ++i) {
        std::uint32_t nStart = nPos;
        // While the chunk is located the readers work on the whole image.
        m_tracks[i] = TrackWindow{0, m_nImageSize};
        if (ReadUInt32(nPos, i) != kTrackTag) {
            SetFormatFault(m_nStatus == DATA_BUSY ? DataFormatFault::NOT_A_TRACK : DataFormatFault::MISSING_TRACK, i,
                           nStart);
            break;
        }
        std::uint32_t nBodyLength = ReadUInt32(nPos, i);
        std::uint64_t nEnd = std::uint64_t{nPos} + nBodyLength;
        if (m_nStatus != DATA_BUSY || nEnd > m_nImageSize) {
            SetFormatFault(m_nStatus == DATA_BUSY ? DataFormatFault::TRACK_PAST_END : DataFormatFault::MISSING_TRACK, i,
                           nStart);
            break;
        }
        m_tracks[i] = TrackWindow{nStart, static_cast<std::uint32_t>(nEnd) - nStart};
        nPos = static_cast<std::uint32_t>(nEnd);
    }
    if (m_nStatus != DATA_BUSY) return false;
    m_nStatus = DATA_OK;
    return true;
}

std::uint32_t CUpgradeData::CheckHeader(std::string_view headerMagic) {
    static constexpr std::uint8_t kHeaderLength[4] = {0, 0, 0, 6};
    if (m_nImageSize < HEADER_CHUNK_SIZE) {
        SetFormatFault(DataFormatFault::SHORT_HEADER);
        return 0;
    }
    const std::uint8_t* p = m_pImage.get();
    if (std::string_view(reinterpret_cast<const char*>(p), 4) != headerMagic) {
        SetFormatFault(DataFormatFault::WRONG_TAG);
        return 0;
    }
    if (!std::equal(p + 4, p + 8, kHeaderLength)) {
        SetFormatFault(DataFormatFault::WRONG_HEADER_LENGTH);
        return 0;
    }
    m_wFormat = BigEndian16(p + 8);
    m_wTrackCount = BigEndian16(p + 10);
    m_wDivision = BigEndian16(p + 12);
    if (m_wFormat > 2) {
        SetFormatFault(DataFormatFault::BAD_FORMAT_WORD);
        return 0;
    }
    if (m_wTrackCount == 0 || m_wTrackCount > MAX_TRACKS) {
        SetFormatFault(DataFormatFault::BAD_TRACK_COUNT);
        return 0;
    }
    return HEADER_CHUNK_SIZE;
}

void CUpgradeData::SetFormatFault(DataFormatFault fault, int nTrack, std::uint32_t nOffset) {
    m_nStatus = DATA_BAD_FORMAT;
    m_formatProblem = DataFormatProblem{fault, nTrack, nOffset};
}

std::uint8_t CUpgradeData::ReadByte(std::uint32_t& nPos, int t) {
    const std::uint8_t* p = WindowBytes(nPos, 1, t);
    if (!p) {
        m_nStatus = DATA_BAD_FORMAT;
        return 0;
    }
    nPos += 1;
    return p[0];
}

std::uint32_t CUpgradeData::ReadUInt24(std::uint32_t& nPos, int t) {
    const std::uint8_t* p = WindowBytes(nPos, 3, t);
    if (!p) {
        m_nStatus = DATA_BAD_FORMAT;
        return 0;
    }
    nPos += 3;
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

std::uint32_t CUpgradeData::ReadUInt32(std::uint32_t& nPos, int t) {
    const std::uint8_t* p = WindowBytes(nPos, 4, t);
    if (!p) {
        m_nStatus = DATA_BAD_FORMAT;
        return 0;
    }
    nPos += 4;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
           (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t CUpgradeData::ReadVarLen(std::uint32_t& nPos, int t) {
    const std::optional<std::uint32_t> nValue = ReadVariableLength(GetTrack(t), nPos);
    if (!nValue) {
        m_nStatus = DATA_BAD_FORMAT;
        return 0;
    }
    return *nValue;
}

std::uint32_t CUpgradeData::EventDataLength(std::uint8_t status, std::uint32_t nPos, int t) {
    const std::optional<std::uint32_t> nLength = MeasureEventData(GetTrack(t), status, nPos);
    if (!nLength) {
        m_nStatus = DATA_BAD_FORMAT;
        return 0;
    }
    return *nLength;
}

TrackWindow CUpgradeData::GetTrackWindow(int t) const {
    return (t >= 0 && t < MAX_TRACKS) ? m_tracks[t] : TrackWindow{};
}

std::span<const std::uint8_t> CUpgradeData::GetTrack(int t) const {
    if (!m_pImage) return {};
    const TrackWindow window = GetTrackWindow(t);
    return {m_pImage.get() + window.nOffset, window.nLength};
}

void CUpgradeData::FreeImage() {
    m_pImage.reset();
    m_nImageSize = 0;
    m_wTrackCount = 0;
    m_formatProblem = DataFormatProblem{};
    for (TrackWindow& window : m_tracks) window = TrackWindow{};
}

const std::uint8_t* CUpgradeData::WindowBytes(std::uint32_t nPos, std::uint32_t nCount,
                                              int t) const {
    TrackWindow window = GetTrackWindow(t);
    if (!m_pImage || std::uint64_t{nPos} + nCount > window.nLength) return nullptr;
    return m_pImage.get() + window.nOffset + nPos;
}

std::string DescribeDataFormatProblem(const CUpgradeData& data, const UpgradeConfig& config) {
    const DataFormatProblem problem = data.GetFormatProblem();
    const std::uint8_t* p = data.GetImage();
    const std::uint32_t nSize = data.GetImageSize();
    const std::string track = "track chunk " + std::to_string(problem.nTrack + 1) + " of " +
                              std::to_string(data.GetTrackCount());
    switch (problem.fault) {
        case DataFormatFault::SHORT_HEADER:
            return "the file has " + std::to_string(nSize) + " bytes, fewer than the 14 of its header";
        case DataFormatFault::WRONG_TAG:
            return "the file starts with " + Tag(p) + ", not \"" + std::string(ExpectedHeaderMagic(config)) +
                   "\": the key \"data\" of common.txt is \"" + config.data_format +
                   "\", and only \"SMF\" selects \"MThd\", anything else \"NZem\"";
        case DataFormatFault::WRONG_HEADER_LENGTH:
            return "the header length is " + std::to_string(BigEndian32(p + 4)) + ", not 6";
        case DataFormatFault::BAD_FORMAT_WORD:
            return "the header gives format " + std::to_string(data.GetFormat()) + "; only 0, 1 and 2 are read";
        case DataFormatFault::BAD_TRACK_COUNT:
            return "the header gives " + std::to_string(data.GetTrackCount()) + " tracks; 1 to 16 are read";
        case DataFormatFault::MISSING_TRACK:
            return "the file ends before " + track + " begins";
        case DataFormatFault::NOT_A_TRACK:
            return "a chunk " + Tag(p + problem.nOffset) + " stands where " + track + " (\"MTrk\") should be";
        case DataFormatFault::TRACK_PAST_END:
            return track + " gives a length of " + std::to_string(BigEndian32(p + problem.nOffset + 4)) +
                   " bytes, but the file has only " + std::to_string(nSize - problem.nOffset - 8) + " after it";
        case DataFormatFault::NONE:
            break;
    }
    return "the file is not a well-formed upgrade data file";
}

std::string DescribeDataLoadFailure(const CUpgradeData& data, const UpgradeConfig& config) {
    switch (data.GetStatus()) {
        case DATA_NOT_FOUND: return "no such file";
        case DATA_NO_MEMORY: return "not enough memory to hold the file";
        case DATA_BAD_FORMAT: return DescribeDataFormatProblem(data, config);
        case DATA_OK: return "the file is empty";
        default: return "the file cannot be opened or read";
    }
}
