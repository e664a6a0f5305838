// Reading and walking the events of a track chunk.
#include "model/track_walker.h"

namespace {

constexpr std::uint8_t STATUS_SYSEX = 0xF0;
constexpr std::uint8_t STATUS_META = 0xFF;
constexpr std::uint8_t META_END_OF_TRACK = 0x2F;
constexpr std::uint8_t META_SET_TEMPO = 0x51;
constexpr std::uint8_t META_TIME_SIGNATURE = 0x58;

bool IsChannelStatus(std::uint8_t status) { return status >= 0x80 && status < 0xF0; }

// nCount bytes at nPos as one big-endian number; nothing when they do not all lie in the track.
std::optional<std::uint32_t> ReadBigEndian(std::span<const std::uint8_t> track, std::uint64_t nPos, int nCount) {
    if (nPos + nCount > track.size()) return std::nullopt;
    std::uint32_t nValue = 0;
    for (int i = 0; i < nCount; ++i) nValue = (nValue << 8) | track[nPos + i];
    return nValue;
}

// The data bytes at nPos up to the next status byte, two at most.
std::uint32_t CountLooseDataBytes(std::span<const std::uint8_t> track, std::uint32_t nPos) {
    std::uint32_t nLength = 0;
    while (nLength < 2 && nPos + nLength < track.size() && track[nPos + nLength] < 0x80) ++nLength;
    return nLength;
}

}  // namespace

std::optional<std::uint32_t> ReadVariableLength(std::span<const std::uint8_t> bytes, std::uint32_t& nPos) {
    std::uint32_t nValue = 0;
    while (nPos < bytes.size()) {
        const std::uint8_t byte = bytes[nPos++];
        nValue = (nValue << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) return nValue;
    }
    return std::nullopt;
}

bool IsSizedEventStatus(std::uint8_t status) {
    return IsChannelStatus(status) || status == STATUS_SYSEX || status == 0xF7 || status == STATUS_META;
}

std::optional<std::uint32_t> MeasureEventData(std::span<const std::uint8_t> track, std::uint8_t status,
                                              std::uint32_t nPos) {
    if (!IsSizedEventStatus(status)) return std::nullopt;
    std::uint64_t nLength = 0;
    if (IsChannelStatus(status)) {
        // Program change and channel pressure carry one data byte, the rest two.
        const std::uint8_t kind = status & 0xF0;
        nLength = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    } else {
        // F0, F7 and FF give their length; a meta event has its type byte before it.
        if (status == STATUS_META && nPos >= track.size()) return std::nullopt;
        std::uint32_t nAfter = status == STATUS_META ? nPos + 1 : nPos;
        const std::optional<std::uint32_t> nValue = ReadVariableLength(track, nAfter);
        if (!nValue) return std::nullopt;
        nLength = std::uint64_t{nAfter - nPos} + *nValue;
    }
    if (std::uint64_t{nPos} + nLength > track.size()) return std::nullopt;
    return static_cast<std::uint32_t>(nLength);
}

CTrackReader::CTrackReader(std::span<const std::uint8_t> track, RunningStatusRule rule)
    : m_track(track), m_rule(rule) {}

TrackStep CTrackReader::Next(TrackEvent& event) {
    event = TrackEvent{};
    event.nEventPos = m_nPos;
    const std::optional<std::uint32_t> nDelta = ReadVariableLength(m_track, m_nPos);
    if (!nDelta || m_nPos >= m_track.size()) return TrackStep::TRACK_END;
    m_nTicks += *nDelta;
    event.nTicks = m_nTicks;

    event.bRunningStatus = !(m_track[m_nPos] & 0x80);
    if (!event.bRunningStatus) m_runningStatus = m_track[m_nPos++];
    const bool bAfterMeta = event.bRunningStatus && m_runningStatus == STATUS_META;
    event.status = bAfterMeta && m_rule == RunningStatusRule::CHANNEL_STATUS_AFTER_META ? m_channelStatus
                                                                                        : m_runningStatus;
    if (IsChannelStatus(event.status)) m_channelStatus = event.status;
    event.nDataPos = m_nPos;

    const std::optional<std::uint32_t> nData = MeasureData(event.status, m_nPos);
    if (!nData) return TrackStep::BAD_EVENT;
    m_nPos += *nData;
    event.nNextPos = m_nPos;
    return TrackStep::EVENT;
}

std::optional<std::uint32_t> CTrackReader::MeasureData(std::uint8_t status, std::uint32_t nPos) const {
    if (status == 0 && m_rule == RunningStatusRule::CHANNEL_STATUS_AFTER_META) return CountLooseDataBytes(m_track, nPos);
    return MeasureEventData(m_track, status, nPos);
}

// The product needs 64 bits: ticks are 32 bits, the tempo 24.
std::uint32_t GetDueMilliseconds(std::uint32_t nTicks, std::uint32_t nTempo, std::uint32_t nClocks) {
    return static_cast<std::uint32_t>(std::uint64_t{nTicks} * nTempo / (std::uint64_t{nClocks} * 4000));
}

TrackWalkResult WalkTrack(std::span<const std::uint8_t> track, CTrackVisitor& visitor) {
    TrackWalkResult walk;
    walk.nEndPos = TRACK_EVENTS_START;
    // Running status carries over to every kind of event, meta and System Exclusive too.
    CTrackReader reader(track, RunningStatusRule::ANY_STATUS);
    std::uint32_t nTempo = TRANSFER_START_TEMPO;
    std::uint32_t nClocks = TRANSFER_START_CLOCKS;

    for (;;) {
        TrackEvent event;
        const TrackStep step = reader.Next(event);  // every event's delta time counts, sent or not
        walk.nEventPos = event.nEventPos;
        walk.nEndPos = event.nEventPos;
        if (step == TrackStep::TRACK_END) break;
        if (event.bRunningStatus) visitor.OnRunningStatus(event.nEventPos, event.status);
        walk.status = event.status;
        if (step == TrackStep::BAD_EVENT) {
            walk.end = TrackWalkEnd::BAD_EVENT;  // a status of no known size, or an event running past the track
            break;
        }

        // Meta and System Exclusive events are acted on; channel messages and F7 escapes are skipped.
        bool bEnds = false;
        if (event.status == STATUS_META) {
            const std::uint8_t type = track[event.nDataPos];
            if (type == META_END_OF_TRACK) {
                walk.end = TrackWalkEnd::END_OF_TRACK;
                bEnds = true;
            } else if (type == META_SET_TEMPO) {
                // The three bytes after the length, whatever the length says.
                const std::optional<std::uint32_t> nNewTempo = ReadBigEndian(track, std::uint64_t{event.nDataPos} + 2, 3);
                if (nNewTempo) {
                    nTempo = *nNewTempo;
                    visitor.OnTempo(event.nEventPos, event.nTicks, nTempo);
                }
                bEnds = !nNewTempo;
            } else if (type == META_TIME_SIGNATURE) {
                // After the length, the numerator and the denominator.
                const std::optional<std::uint32_t> clocks = ReadBigEndian(track, std::uint64_t{event.nDataPos} + 4, 1);
                if (clocks) {
                    // Clocks of 0 would leave no time base at all; the previous value stays.
                    if (*clocks != 0) nClocks = *clocks;
                    visitor.OnTimeSignature(event.nEventPos, event.nTicks, static_cast<std::uint8_t>(*clocks));
                }
                bEnds = !clocks;
            }
            // A meta event too short for its type ends the walk after it.
            if (bEnds && walk.end != TrackWalkEnd::END_OF_TRACK) walk.end = TrackWalkEnd::BAD_EVENT;
        } else if (event.status == STATUS_SYSEX) {
            TrackSysExEvent sysEx;
            sysEx.nEventPos = event.nEventPos;
            sysEx.nTicks = event.nTicks;
            sysEx.nDueMs = GetDueMilliseconds(event.nTicks, nTempo, nClocks);
            std::uint32_t nPos = event.nDataPos;
            sysEx.nLength = *ReadVariableLength(track, nPos);  // the data after F0, F7 included; sized already
            sysEx.nDataPos = nPos;
            if (!visitor.OnSysEx(sysEx)) {
                walk.end = TrackWalkEnd::STOPPED;
                break;
            }
        }
        walk.nEndPos = event.nNextPos;
        visitor.OnEventDone(event.nNextPos);
        if (bEnds) break;
    }
    return walk;
}
