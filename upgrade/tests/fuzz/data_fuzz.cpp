// Fuzzes upgrade's data file: the first input byte chooses the header tag that "data" asks
// for ("MThd" or "NZem"), the rest is the file. CUpgradeData::Load reads it from a file, as
// start-up does; the track windows are checked against the image, and every reader is run at
// every position of every window (and of the windows that do not exist) and compared with
// the bytes themselves. One object serves every input, so windows of an earlier file that
// outlived a later load would show.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "model/upgrade_config.h"
#include "model/upgrade_data.h"

namespace {

// The readers report a fault through the status; the walk clears it between reads, as the
// transmitter's own start does.
class FuzzedData final : public CUpgradeData {
public:
    void ClearStatus() { m_nStatus = DATA_OK; }
};

std::uint32_t BigEndian(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// Every reader at every position of window t, and a walk over its events.
void ReadWindow(FuzzedData& data, int t) {
    const TrackWindow window = data.GetTrackWindow(t);
    const std::uint8_t* bytes = data.GetImage() ? data.GetImage() + window.nOffset : nullptr;
    for (std::uint32_t pos = 0; pos <= window.nLength + 1; ++pos) {
        const std::uint32_t left = pos < window.nLength ? window.nLength - pos : 0;
        struct {
            int size;
            std::uint32_t (*read)(FuzzedData&, std::uint32_t&, int);
        } const readers[] = {
            {1, [](FuzzedData& d, std::uint32_t& p, int w) -> std::uint32_t { return d.ReadByte(p, w); }},
            {3, [](FuzzedData& d, std::uint32_t& p, int w) { return d.ReadUInt24(p, w); }},
            {4, [](FuzzedData& d, std::uint32_t& p, int w) { return d.ReadUInt32(p, w); }},
        };
        for (const auto& reader : readers) {
            data.ClearStatus();
            std::uint32_t p = pos;
            const std::uint32_t value = reader.read(data, p, t);
            if (static_cast<std::uint32_t>(reader.size) <= left) {
                Require(data.GetStatus() == DATA_OK && p == pos + reader.size, "a read inside the window");
                Require(value == BigEndian(bytes + pos, reader.size), "the reader gives the bytes' value");
            } else {
                Require(data.GetStatus() == DATA_BAD_FORMAT && value == 0 && p == pos,
                        "a read past the window is refused");
            }
        }
        // A variable-length quantity: 7 bits a byte while the top bit is set.
        data.ClearStatus();
        std::uint32_t p = pos;
        const std::uint32_t value = data.ReadVarLen(p, t);
        std::uint32_t expected = 0;
        std::uint32_t end = pos;
        bool complete = false;
        while (end < window.nLength) {
            expected = expected << 7 | (bytes[end] & 0x7F);
            if ((bytes[end++] & 0x80) == 0) {
                complete = true;
                break;
            }
        }
        if (complete) {
            Require(data.GetStatus() == DATA_OK && value == expected && p == end, "a variable-length quantity");
        } else {
            Require(data.GetStatus() == DATA_BAD_FORMAT && value == 0 && p == end,
                    "a quantity cut by the window's end");
        }
        // The length of an event of every status byte stays inside the window.
        for (int status = 0; status < 256; status += (pos % 7 == 0 ? 1 : 17)) {
            data.ClearStatus();
            const std::uint32_t length = data.EventDataLength(static_cast<std::uint8_t>(status), pos, t);
            if (data.GetStatus() == DATA_OK) {
                Require(std::uint64_t{pos} + length <= window.nLength, "an event inside the window");
            } else {
                Require(length == 0, "a refused event has no length");
            }
        }
    }

    // The events one after another, as a transmitter walks them: delta time, status, data.
    data.ClearStatus();
    std::uint32_t pos = TRACK_EVENTS_START;
    for (std::uint32_t events = 0; events <= window.nLength; ++events) {
        data.ReadVarLen(pos, t);
        const std::uint8_t status = data.ReadByte(pos, t);
        const std::uint32_t length = data.EventDataLength(status, pos, t);
        if (data.GetStatus() != DATA_OK) break;
        pos += length;
        Require(pos <= window.nLength, "the walk stays inside the window");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size == 0) return -1;
    g_config.data_format = (input[0] & 1) ? "SMF" : "NZEM";
    const std::uint8_t* file = input + 1;
    const std::size_t fileSize = size - 1;

    static FuzzedData data;
    data.ClearStatus();
    const bool loaded = LoadThroughFile(data, file, fileSize);
    if (fileSize == 0) {
        Require(!loaded && data.GetStatus() == DATA_OK, "an empty file loads nothing and keeps the status");
    } else if (loaded) {
        Require(data.GetStatus() == DATA_OK && data.GetImageSize() == fileSize, "the whole file is held");
        Require(std::string(reinterpret_cast<const char*>(data.GetImage()), 4) == ExpectedHeaderMagic(),
                "the file has the configured tag");
        Require(data.GetTrackCount() >= 1 && data.GetTrackCount() <= MAX_TRACKS && data.GetFormat() <= 2,
                "format and track count");
        std::uint32_t next = HEADER_CHUNK_SIZE;
        for (int t = 0; t < data.GetTrackCount(); ++t) {
            const TrackWindow w = data.GetTrackWindow(t);
            Require(w.nOffset == next && w.nLength >= TRACK_EVENTS_START &&
                        std::uint64_t{w.nOffset} + w.nLength <= fileSize,
                    "the tracks follow one another inside the file");
            const std::uint8_t* chunk = data.GetImage() + w.nOffset;
            Require(BigEndian(chunk, 4) == 0x4D54726B && BigEndian(chunk + 4, 4) == w.nLength - TRACK_EVENTS_START,
                    "a window is one MTrk chunk");
            next = w.nOffset + w.nLength;
        }
    } else {
        Require(data.GetStatus() == DATA_BAD_FORMAT, "a file that does not load is a bad format");
    }
    // (A failed load may leave the window it was locating over the whole image: the program
    // ends after a failed load, and the readers still stay inside the image.)
    if (loaded) {
        for (int t = data.GetTrackCount(); t <= MAX_TRACKS; ++t) {
            Require(data.GetTrackWindow(t).nLength == 0, "no window past the track count");
        }
    }
    for (int t = -1; t <= MAX_TRACKS; ++t) ReadWindow(data, t);
    return 0;
}
