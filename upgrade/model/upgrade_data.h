// The upgrade data file held whole in memory: a MIDI-file-like container ("MThd" or "NZem"
// header, then track chunks) whose first track carries the System Exclusive messages of the
// new firmware. Loading checks the container and indexes the track chunks; the readers each
// stay inside one track window. The transmitter holds the loaded data and walks its first
// track (model/track_walker.h) without changing it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "model/images_folder.h"
#include "model/track_walker.h"
#include "model/upgrade_config.h"

constexpr std::int32_t DATA_BUSY = -1;
constexpr std::int32_t DATA_OK = 0;
constexpr std::int32_t DATA_NO_MEMORY = 1;
constexpr std::int32_t DATA_NOT_FOUND = 2;
constexpr std::int32_t DATA_OPEN_FAILED = 3;
constexpr std::int32_t DATA_BAD_FORMAT = 6;

constexpr int MAX_TRACKS = 16;
constexpr std::uint32_t HEADER_CHUNK_SIZE = 14;

// The four tag bytes the data file must start with: "MThd" when the configured container
// ("data") is exactly "SMF", otherwise "NZem".
std::string_view ExpectedHeaderMagic(const UpgradeConfig& config = g_config);

// One track chunk inside the image: offset of its tag, and 8 + its body length.
// Positions inside a window count from the tag.
struct TrackWindow {
    std::uint32_t nOffset = 0;
    std::uint32_t nLength = 0;
};

// Why IndexChunks refused an image, so that a message can say more than "not well formed".
enum class DataFormatFault {
    NONE,
    SHORT_HEADER,         // fewer than 14 bytes
    WRONG_TAG,            // the first four bytes are not ExpectedHeaderMagic
    WRONG_HEADER_LENGTH,  // the header length is not 6
    BAD_FORMAT_WORD,      // the format is above 2
    BAD_TRACK_COUNT,      // the track count is 0 or above 16
    MISSING_TRACK,        // the file ends before the track chunk's tag and length
    NOT_A_TRACK,          // the chunk's tag is not "MTrk"
    TRACK_PAST_END,       // the chunk's body runs past the end of the file
};

struct DataFormatProblem {
    DataFormatFault fault = DataFormatFault::NONE;
    int nTrack = -1;            // the track chunk concerned, from 0; -1 for the header
    std::uint32_t nOffset = 0;  // where in the file: the chunk's tag, or 0 for the header
};

class CUpgradeData {
public:
    CUpgradeData() = default;
    CUpgradeData(const CUpgradeData&) = delete;
    CUpgradeData& operator=(const CUpgradeData&) = delete;
    virtual ~CUpgradeData() = default;

    // Reads the whole file and indexes its tracks. On false the status says why, except
    // for an empty file, which leaves the status as it was.
    bool Load(const std::string& path);
    // The same for a file of the images folder, opened or not (DATA_NOT_FOUND,
    // DATA_OPEN_FAILED).
    // headerMagic: the tag the file must start with, as the configuration chooses it.
    bool Load(const OpenedFile& file, std::string_view headerMagic = ExpectedHeaderMagic());
    bool IndexChunks(std::string_view headerMagic = ExpectedHeaderMagic());
    // Checks the 14-byte header; the position of the first track chunk, or 0 on failure.
    std::uint32_t CheckHeader(std::string_view headerMagic);

    // Readers of window t (0 to 15). Each reads at window offset + position and advances
    // the position; running past the window sets DATA_BAD_FORMAT and gives 0.
    std::uint8_t ReadByte(std::uint32_t& nPos, int t);
    std::uint32_t ReadUInt24(std::uint32_t& nPos, int t);
    std::uint32_t ReadUInt32(std::uint32_t& nPos, int t);
    // A variable-length quantity. When the window ends inside it, the position stays after
    // the bytes consumed.
    std::uint32_t ReadVarLen(std::uint32_t& nPos, int t);
    // Bytes of the event that follow its status byte; nPos is the position after the status
    // byte and is not moved. 0 with DATA_BAD_FORMAT for a status of no known size or an
    // event that would run past the window.
    std::uint32_t EventDataLength(std::uint8_t status, std::uint32_t nPos, int t);

    std::int32_t GetStatus() const { return m_nStatus; }
    // The fault the last indexing found; NONE after a successful one.
    DataFormatProblem GetFormatProblem() const { return m_formatProblem; }
    const std::uint8_t* GetImage() const { return m_pImage.get(); }
    std::uint32_t GetImageSize() const { return m_nImageSize; }
    std::uint16_t GetFormat() const { return m_wFormat; }
    std::uint16_t GetTrackCount() const { return m_wTrackCount; }
    std::uint16_t GetDivision() const { return m_wDivision; }
    TrackWindow GetTrackWindow(int t) const;
    // The bytes of window t, from the chunk's tag on; none when nothing is loaded.
    std::span<const std::uint8_t> GetTrack(int t) const;

protected:
    std::int32_t m_nStatus = DATA_OK;
    std::unique_ptr<std::uint8_t[]> m_pImage;
    std::uint32_t m_nImageSize = 0;
    std::uint16_t m_wFormat = 0;
    std::uint16_t m_wTrackCount = 0;
    std::uint16_t m_wDivision = 0;
    TrackWindow m_tracks[MAX_TRACKS];

private:
    // Sets DATA_BAD_FORMAT and notes why.
    void SetFormatFault(DataFormatFault fault, int nTrack = -1, std::uint32_t nOffset = 0);

    DataFormatProblem m_formatProblem;
    // Frees the image together with the windows into it, so no reader can reach freed memory.
    void FreeImage();
    // Points at nCount bytes at position nPos of window t, or null when they do not all lie
    // inside the window.
    const std::uint8_t* WindowBytes(std::uint32_t nPos, std::uint32_t nCount, int t) const;
};

// The process-wide upgrade data that start-up loads and the transmission sends.
extern CUpgradeData g_upgradeData;

// Why the loader refused a file as not well-formed (status DATA_BAD_FORMAT), naming the field
// and the numbers the file holds; config is the one whose "data" chose the header tag.
std::string DescribeDataFormatProblem(const CUpgradeData& data, const UpgradeConfig& config);

// Why Load failed, from the status it left, as a phrase for a report that names the file: an
// unchanged status (DATA_OK) means an empty file.
std::string DescribeDataLoadFailure(const CUpgradeData& data, const UpgradeConfig& config);
