// Reading the events of one track chunk of a Standard MIDI File in place: variable-length
// quantities, the size of an event from its status, the events one by one with their delta
// time, song position and running status, and the walk with the song time that the transmitter
// sends on. The transmitter and upgrade --check both walk the upgrade data's first track with
// it, so --check reports what the transfer really does. Positions count from the chunk's tag,
// so a track's first event is at TRACK_EVENTS_START.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// A track's first event follows the chunk's tag and body length.
constexpr std::uint32_t TRACK_EVENTS_START = 8;

// The song time before the track sets its own: 500000 µs per quarter note, 24 clocks per click.
constexpr std::uint32_t TRANSFER_START_TEMPO = 500000;
constexpr std::uint32_t TRANSFER_START_CLOCKS = 24;

// A variable-length quantity at nPos, seven bits a byte until a byte with bit 7 clear (high
// bits beyond 32 are lost); nothing when the bytes end inside it. nPos is left after the
// bytes consumed either way.
std::optional<std::uint32_t> ReadVariableLength(std::span<const std::uint8_t> bytes, std::uint32_t& nPos);

// True for the status bytes whose events MeasureEventData can size: the channel messages 80
// to EF, System Exclusive F0, its escape F7 and meta events FF.
bool IsSizedEventStatus(std::uint8_t status);

// Bytes of the event that follow its status byte, nPos being the position after the status
// byte: two for channel messages, one for program change and channel pressure, the length and
// its quantity for F0 and F7, the type, the length and its quantity for FF. Nothing for a
// status of no known size or an event that would run past the track.
std::optional<std::uint32_t> MeasureEventData(std::span<const std::uint8_t> track, std::uint8_t status,
                                              std::uint32_t nPos);

// What an event without a status byte of its own runs on.
enum class RunningStatusRule {
    // The last status byte of any kind, meta and System Exclusive too: the transmitter's reading.
    ANY_STATUS,
    // After a meta event, the last channel status, as Standard MIDI Files have it; with none,
    // the data bytes up to the next status byte (two at most) make an unknown channel message.
    CHANNEL_STATUS_AFTER_META,
};

// One event of a track as the reader meets it.
struct TrackEvent {
    std::uint32_t nEventPos = 0;  // where the event, its delta time, starts
    std::uint32_t nTicks = 0;     // the song position: every delta time so far, this one's included
    std::uint8_t status = 0;      // its status byte, or the one it runs on (0: none before it)
    bool bRunningStatus = false;  // it has no status byte of its own
    std::uint32_t nDataPos = 0;   // where the bytes after the status byte start
    std::uint32_t nNextPos = 0;   // where the next event starts
};

enum class TrackStep {
    EVENT,      // an event that fits in the track
    TRACK_END,  // the data ran out where the next event or its delta time should be
    BAD_EVENT,  // an event of no known size, or one that runs past the track; the event says which
};

// Reads the events of one track in order, from its first event on.
class CTrackReader {
public:
    CTrackReader(std::span<const std::uint8_t> track, RunningStatusRule rule);

    // The next event; after TRACK_END or BAD_EVENT there is nothing more to read.
    TrackStep Next(TrackEvent& event);

private:
    std::optional<std::uint32_t> MeasureData(std::uint8_t status, std::uint32_t nPos) const;

    std::span<const std::uint8_t> m_track;
    RunningStatusRule m_rule;
    std::uint32_t m_nPos = TRACK_EVENTS_START;
    std::uint32_t m_nTicks = 0;
    std::uint8_t m_runningStatus = 0;
    std::uint8_t m_channelStatus = 0;
};

// The song time of nTicks in milliseconds under the tempo and clocks in force. The whole tick
// count is scaled, so a later tempo or time signature moves every later event.
std::uint32_t GetDueMilliseconds(std::uint32_t nTicks, std::uint32_t nTempo, std::uint32_t nClocks);

// A System Exclusive event of the track as the walk meets it.
struct TrackSysExEvent {
    std::uint32_t nEventPos = 0;  // where the event (its delta time) starts in the track
    std::uint32_t nDataPos = 0;   // where its data starts, after the status byte and the length
    std::uint32_t nLength = 0;    // data bytes, F7 included; the file leaves out the leading F0
    std::uint32_t nTicks = 0;     // the song position: every delta time so far
    std::uint32_t nDueMs = 0;     // when it is due, in milliseconds after the start of the walk
};

// How a walk of the track ended.
enum class TrackWalkEnd {
    END_OF_TRACK,  // at its end-of-track event
    TRACK_END,     // the data ran out where the next event or its delta time should be
    BAD_EVENT,     // an event of no known size, one that runs past the track, or a meta event too short for its type
    STOPPED,       // the visitor asked to stop (the transmitter, when the output failed)
};

struct TrackWalkResult {
    TrackWalkEnd end = TrackWalkEnd::TRACK_END;
    std::uint32_t nEventPos = 0;  // where the last event looked at starts (its delta time)
    std::uint8_t status = 0;      // that event's running status
    std::uint32_t nEndPos = 0;    // where the walk stopped: after the last event taken
};

// What the walk of a track meets, in track order: the transmitter sends the System Exclusive
// events, a check only looks at them.
class CTrackVisitor {
public:
    virtual ~CTrackVisitor() = default;
    // False stops the walk there.
    virtual bool OnSysEx(const TrackSysExEvent& event) = 0;
    // A set-tempo event and the tempo taken from it (microseconds per quarter note).
    virtual void OnTempo(std::uint32_t /*nEventPos*/, std::uint32_t /*nTicks*/, std::uint32_t /*nTempo*/) {}
    // A time-signature event and its clocks per click; the walk keeps its clocks when they are 0.
    virtual void OnTimeSignature(std::uint32_t /*nEventPos*/, std::uint32_t /*nTicks*/, std::uint8_t /*clocks*/) {}
    // An event without a status byte of its own, read on the running status of the event before.
    virtual void OnRunningStatus(std::uint32_t /*nEventPos*/, std::uint8_t /*runningStatus*/) {}
    // After every event taken, with the position of the next one.
    virtual void OnEventDone(std::uint32_t /*nNextPos*/) {}
};

// Walks the track as the transmitter sends it: running status over every kind of event,
// the song time kept with the track's set-tempo and time-signature events, until the
// end-of-track event, the end of the data, an event that does not fit, or the visitor's stop.
TrackWalkResult WalkTrack(std::span<const std::uint8_t> track, CTrackVisitor& visitor);
