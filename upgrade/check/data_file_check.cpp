#include "check/data_file_check.h"

#include "midi/wire_pacer.h"
#include "model/track_walker.h"
#include "model/upgrade_config.h"
#include "model/upgrade_data.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>

namespace {

constexpr std::uint8_t STATUS_SYSEX = 0xF0;
constexpr std::uint8_t STATUS_META = 0xFF;
constexpr std::uint8_t META_END_OF_TRACK = 0x2F;

// Messages of one kind reported one by one before the rest are counted in one line.
constexpr std::uint32_t MAX_REPORTED_MESSAGES = 10;

// The walk keeps running status across meta and System Exclusive events; the file format does not.
constexpr const char* SMF_RUNNING_STATUS_RULE =
    "Standard MIDI Files cancel running status after meta and System Exclusive events";
// A message of more bytes than this is shown by F0 and its first data bytes, its last byte and
// its length.
constexpr std::uint32_t MAX_SHOWN_MESSAGE_BYTES = 10;
constexpr std::uint32_t SHOWN_LEADING_DATA_BYTES = 7;

// A message as it goes out, F0 and its data: "F0 7D 20", or for a long one
// "F0 7D 0A 11 18 1F 26 2D ... F7, 21 bytes".
std::string DescribeSentMessage(const std::uint8_t* pData, std::uint32_t nLength) {
    const std::uint64_t nBytes = std::uint64_t{nLength} + 1;
    const bool bLong = nBytes > MAX_SHOWN_MESSAGE_BYTES;
    std::string text = "F0";
    for (std::uint32_t i = 0; i < (bLong ? SHOWN_LEADING_DATA_BYTES : nLength); ++i) text += " " + Hex2(pData[i]);
    if (bLong) text += " ... " + Hex2(pData[nLength - 1]) + ", " + std::to_string(nBytes) + " bytes";
    return text;
}



// Where the System Exclusive events of the track stand when it is read as its maker meant it:
// the transmitter's reading, except that a status-less event after a meta event is no meta
// event but a channel message, on the channel status before it (two data bytes when there is
// none), as Standard MIDI Files have it. The walk stops where the track stops making sense.
std::vector<std::uint32_t> FindMeantSysExEvents(std::span<const std::uint8_t> track) {
    std::vector<std::uint32_t> events;
    CTrackReader reader(track, RunningStatusRule::CHANNEL_STATUS_AFTER_META);
    TrackEvent event;
    for (TrackStep step = reader.Next(event); step != TrackStep::TRACK_END; step = reader.Next(event)) {
        // A message whose length runs past the track was still meant as one.
        std::uint32_t nLengthPos = event.nDataPos;
        if (event.status == STATUS_SYSEX && ReadVariableLength(track, nLengthPos)) events.push_back(event.nEventPos);
        if (step == TrackStep::BAD_EVENT) break;  // no size, or past the end: the transmitter stops here too
        if (event.status == STATUS_META && track[event.nDataPos] == META_END_OF_TRACK) break;
    }
    return events;
}

// Looks at each event of the first track as the transmitter meets it.
class CTrackChecker : public CTrackVisitor {
public:
    // nEndWaitSeconds: the end wait of the section that names the file.
    CTrackChecker(const CUpgradeData& data, std::int32_t nEndWaitSeconds, const std::string& file, unsigned languages,
                  CFindings& findings)
        : m_pImage(data.GetImage()), m_nTrackOffset(data.GetTrackWindow(0).nOffset),
          m_track(m_pImage + m_nTrackOffset, data.GetTrackWindow(0).nLength), m_nEndWaitSeconds(nEndWaitSeconds),
          m_file(file), m_languages(languages), m_findings(findings) {}

    // A status-less event on the meta status: the walk takes its data bytes for a meta type and
    // length, and from here on reads the track out of step with its events.
    void OnRunningStatus(std::uint32_t nEventPos, std::uint8_t runningStatus) override {
        if (runningStatus == STATUS_META && !m_nOutOfStepPos) m_nOutOfStepPos = nEventPos;
        if (runningStatus == STATUS_SYSEX) m_nSysExRunningPos = nEventPos;
    }

    // True when the event at nEventPos has no status byte and runs on a System Exclusive one.
    bool RunsOnSysEx(std::uint32_t nEventPos) const { return m_nSysExRunningPos == nEventPos; }

    bool IsOutOfStep() const { return m_nOutOfStepPos.has_value(); }

    // The event where the walk fell out of step, with what it makes of it and the messages it
    // misses from there on.
    void ReportOutOfStep() {
        if (!m_nOutOfStepPos) return;
        std::uint32_t nPos = *m_nOutOfStepPos;
        ReadVariableLength(m_track, nPos);
        std::string reading = "a meta event of type " + Hex2(m_track[nPos]);
        ++nPos;
        if (const std::optional<std::uint32_t> nLength = ReadVariableLength(m_track, nPos))
            reading += ", " + std::to_string(*nLength) + " bytes long";
        std::size_t nAfter = 0;
        std::size_t nLost = 0;
        for (const std::uint32_t nMeant : FindMeantSysExEvents(m_track)) {
            if (nMeant < *m_nOutOfStepPos) continue;
            ++nAfter;
            if (std::find(m_positions.begin(), m_positions.end(), m_nTrackOffset + nMeant) == m_positions.end())
                ++nLost;
        }
        m_findings.AddError(m_file, PlaceKind::BYTE, m_nTrackOffset + *m_nOutOfStepPos,
                            std::string("an event without a status byte runs on the meta status FF; ") +
                                SMF_RUNNING_STATUS_RULE + ": the walk reads it as " + reading + ", and loses " +
                                std::to_string(nLost) + " of the " +
                                std::to_string(nAfter) + " System Exclusive messages after it",
                            m_languages);
    }

    bool OnSysEx(const TrackSysExEvent& event) override {
        const std::uint8_t* pData = m_pImage + m_nTrackOffset + event.nDataPos;
        ++m_nMessages;
        const std::string message = "System Exclusive message " + std::to_string(m_nMessages);
        // The transmitter sends it like any other; a reader of the file format finds no message here.
        if (RunsOnSysEx(event.nEventPos) && !IsOutOfStep())
            m_findings.AddError(m_file, PlaceKind::BYTE, m_nTrackOffset + event.nEventPos,
                                "an event without a status byte runs on the System Exclusive status F0 before it: "
                                "the wizard sends it as " +
                                    message + " (" + DescribeSentMessage(pData, event.nLength) + "), but " +
                                    SMF_RUNNING_STATUS_RULE +
                                    ", so other MIDI tools read the file otherwise and find no such message",
                                m_languages);
        if (event.nLength == 0 || pData[event.nLength - 1] != 0xF7) {
            Report(m_nUnterminated, event,
                   message + " does not end in F7" +
                       (event.nLength == 0 ? " (it has no data at all)"
                                           : " (its last byte is " + Hex2(pData[event.nLength - 1]) + ")") +
                       ": the instrument never sees where it ends");
        }
        const std::uint32_t nBody = event.nLength > 0 ? event.nLength - 1 : 0;
        const std::uint8_t* pHigh = std::find_if(pData, pData + nBody, [](std::uint8_t b) { return b >= 0x80; });
        if (pHigh != pData + nBody) {
            const auto nHigh = std::count_if(pHigh, pData + nBody, [](std::uint8_t b) { return b >= 0x80; });
            Report(m_nHighBytes, event,
                   message + " carries " + std::to_string(nHigh) + " byte(s) of 80 or more, the first (" +
                       Hex2(*pHigh) + ") at byte " + std::to_string(m_nTrackOffset + event.nDataPos + (pHigh - pData)) +
                       ": the instrument takes such a byte as the end of the message or a new one");
        }
        CheckWait(event, message);
        m_schedule.push_back({event.nDueMs, std::uint64_t{event.nLength} + 1});
        m_positions.push_back(m_nTrackOffset + event.nEventPos);
        return true;  // every message is looked at
    }

    void OnTempo(std::uint32_t nEventPos, std::uint32_t nTicks, std::uint32_t nTempo) override {
        CheckTempoLength(nEventPos, nTempo);
        if (nTempo == 0)
            Warn(nEventPos, "a set-tempo event gives 0 µs per quarter note: every message after it is due at once");
        CheckTimeBaseChange(nEventPos, nTicks, nTempo, m_nClocks,
                            "a set-tempo event (" + std::to_string(nTempo) + " µs per quarter note)");
        m_nTempo = nTempo;
    }

    void OnTimeSignature(std::uint32_t nEventPos, std::uint32_t nTicks, std::uint8_t clocks) override {
        if (clocks == 0) {
            Warn(nEventPos, "a time-signature event gives 0 clocks per click: the transmitter keeps " +
                                std::to_string(m_nClocks));
            return;
        }
        CheckTimeBaseChange(nEventPos, nTicks, m_nTempo, clocks,
                            "a time-signature event (" + std::to_string(clocks) + " clocks per click)");
        m_nClocks = clocks;
    }

    // The "and N more" lines for the kinds of message reported one by one.
    void ReportCounts() {
        for (const auto& [nCount, what] : {std::pair{m_nUnterminated, "do not end in F7"},
                                           std::pair{m_nHighBytes, "carry bytes of 80 or more"}}) {
            if (nCount > MAX_REPORTED_MESSAGES)
                m_findings.AddError(m_file, PlaceKind::NONE, 0,
                                    "and " + std::to_string(nCount - MAX_REPORTED_MESSAGES) +
                                        " more System Exclusive messages " + what,
                                    m_languages);
        }
    }

    std::uint32_t Messages() const { return m_nMessages; }
    const std::vector<ScheduledMessage>& Schedule() const { return m_schedule; }
    std::uint32_t MessagePosition(std::size_t nIndex) const { return m_positions[nIndex]; }

private:
    // A message due long after the one before it (or after the start): the transfer sits
    // still for that long, longer than the end wait and longer than a minute.
    void CheckWait(const TrackSysExEvent& event, const std::string& message) {
        const std::uint32_t nBeforeMs = m_schedule.empty() ? 0 : m_schedule.back().nDueMs;
        const std::uint64_t nLongestMs = static_cast<std::uint64_t>(std::max<std::int32_t>(m_nEndWaitSeconds, 60)) * 1000;
        if (event.nDueMs <= nBeforeMs || event.nDueMs - nBeforeMs <= nLongestMs) return;
        const std::uint32_t nWaitMs = event.nDueMs - nBeforeMs;
        Warn(event.nEventPos, message + " is due " + Seconds(std::uint64_t{nWaitMs} * 1000) + " (" +
                                  FormatLongDuration(nWaitMs / 1000) + ") after " +
                                  (m_schedule.empty() ? std::string("the start")
                                                      : "message " + std::to_string(m_nMessages - 1)) +
                                  ": the transfer waits that long before sending it");
    }

    void Warn(std::uint32_t nEventPos, const std::string& text) {
        if (IsOutOfStep()) return;  // the walk reads other bytes than the track's events
        m_findings.AddWarning(m_file, PlaceKind::BYTE, m_nTrackOffset + nEventPos, text, m_languages);
    }

    void Report(std::uint32_t& nCount, const TrackSysExEvent& event, const std::string& text) {
        if (!IsOutOfStep() && ++nCount <= MAX_REPORTED_MESSAGES)
            m_findings.AddError(m_file, PlaceKind::BYTE, m_nTrackOffset + event.nEventPos, text, m_languages);
    }

    // The walk takes the three bytes after a set-tempo event's length byte, whatever it says.
    void CheckTempoLength(std::uint32_t nEventPos, std::uint32_t nTempo) {
        std::uint32_t nPos = nEventPos;
        ReadVariableLength(m_track, nPos);
        if (m_track[nPos] & 0x80) ++nPos;  // FF, unless the event runs on it
        const std::uint8_t length = m_track[nPos + 1];
        if (length == 3) return;
        Warn(nEventPos, "a set-tempo event gives the length " + std::to_string(length) +
                            ", not 3: the transmitter reads the tempo from the 3 bytes after the length anyway (" +
                            Hex2(m_track[nPos + 2]) + " " + Hex2(m_track[nPos + 3]) + " " + Hex2(m_track[nPos + 4]) +
                            ", " + std::to_string(nTempo) + " µs per quarter note)");
    }

    // The transmitter scales the whole song position by the tempo and clocks in force, so a
    // change after the first message moves the song time of everything already counted.
    void CheckTimeBaseChange(std::uint32_t nEventPos, std::uint32_t nTicks, std::uint32_t nTempo,
                             std::uint32_t nClocks, const std::string& what) {
        if (m_nMessages == 0) return;
        const std::uint32_t nBefore = GetDueMilliseconds(nTicks, m_nTempo, m_nClocks);
        const std::uint32_t nAfter = GetDueMilliseconds(nTicks, nTempo, nClocks);
        if (nBefore == nAfter) return;
        Warn(nEventPos, what + " after message " + std::to_string(m_nMessages) +
                            ": the transmitter rescales the whole song position, not only what follows, so the "
                            "song time jumps here from " +
                            Seconds(std::uint64_t{nBefore} * 1000) + " to " + Seconds(std::uint64_t{nAfter} * 1000));
    }

    const std::uint8_t* m_pImage;
    std::uint32_t m_nTrackOffset;
    std::span<const std::uint8_t> m_track;
    std::int32_t m_nEndWaitSeconds;
    std::optional<std::uint32_t> m_nOutOfStepPos;
    std::optional<std::uint32_t> m_nSysExRunningPos;  // the last status-less event on F0
    const std::string& m_file;
    unsigned m_languages;
    CFindings& m_findings;
    std::uint32_t m_nMessages = 0;
    std::uint32_t m_nUnterminated = 0;
    std::uint32_t m_nHighBytes = 0;
    std::uint32_t m_nTempo = TRANSFER_START_TEMPO;
    std::uint32_t m_nClocks = TRANSFER_START_CLOCKS;
    std::vector<ScheduledMessage> m_schedule;
    std::vector<std::uint32_t> m_positions;
};

// An event that stops the walk. One without a status byte after a System Exclusive event is
// read as a message whose length is its first data byte, which rarely fits in the track.
std::string DescribeBadEvent(const TrackWalkResult& walk, std::span<const std::uint8_t> track, bool bRunsOnSysEx) {
    if (bRunsOnSysEx) {
        std::uint32_t nPos = walk.nEventPos;
        ReadVariableLength(track, nPos);  // the delta time
        const std::optional<std::uint32_t> nLength = ReadVariableLength(track, nPos);
        return std::string("an event without a status byte runs on the System Exclusive status F0 before it: the "
                           "wizard reads it as a System Exclusive message ") +
               (nLength ? "of " + std::to_string(*nLength) + " bytes, which runs" : "whose length runs") +
               " past the end of the track, and sends nothing of it (" + SMF_RUNNING_STATUS_RULE +
               ", so other MIDI tools read the file otherwise)";
    }
    if (walk.status < 0x80)
        return "an event without a status byte, and no status before it to run on";
    if (!IsSizedEventStatus(walk.status))
        return "an event with the status " + Hex2(walk.status) +
               ", which has no size in a track (system common and real-time messages cannot stand there)";
    return "an event with the status " + Hex2(walk.status) +
           " that does not fit: it runs past the end of the track, or is too short for its meta type";
}

void CheckContainer(const CUpgradeData& data, const std::string& file, unsigned languages, CFindings& findings) {
    if (data.GetTrackCount() > 1)
        findings.AddWarning(file, PlaceKind::NONE, 0,
                            "the file has " + std::to_string(data.GetTrackCount()) +
                                " tracks: only the first is sent, the others are never looked at",
                            languages);
    const TrackWindow last = data.GetTrackWindow(data.GetTrackCount() - 1);
    const std::uint32_t nEnd = last.nOffset + last.nLength;
    if (nEnd < data.GetImageSize())
        findings.AddWarning(file, PlaceKind::BYTE, nEnd,
                            std::to_string(data.GetImageSize() - nEnd) +
                                " bytes after the last track chunk are ignored",
                            languages);
}

void CheckWalkEnd(const CUpgradeData& data, const CTrackChecker& checker, const TrackWalkResult& walk,
                  const std::string& file, unsigned languages, CFindings& findings) {
    const TrackWindow track = data.GetTrackWindow(0);
    switch (walk.end) {
        case TrackWalkEnd::BAD_EVENT:
            findings.AddError(file, PlaceKind::BYTE, track.nOffset + walk.nEventPos,
                              DescribeBadEvent(walk, {data.GetImage() + track.nOffset, track.nLength},
                                               checker.RunsOnSysEx(walk.nEventPos)) +
                                  ": the transfer stops here, and the " +
                                  std::to_string(track.nLength - walk.nEventPos) +
                                  " bytes of the track from here on are never sent",
                              languages);
            break;
        case TrackWalkEnd::TRACK_END: {
            // A delta time whose every byte asks for one more: the data ends inside it.
            const std::uint8_t* pTrack = data.GetImage() + track.nOffset;
            const bool bInsideDelta =
                walk.nEventPos < track.nLength &&
                std::all_of(pTrack + walk.nEventPos, pTrack + track.nLength, [](std::uint8_t b) { return b >= 0x80; });
            if (bInsideDelta) {
                std::string bytes;
                for (const std::uint8_t* p = pTrack + walk.nEventPos; p < pTrack + track.nLength; ++p)
                    bytes += (bytes.empty() ? "" : " ") + Hex2(*p);
                findings.AddWarning(file, PlaceKind::BYTE, track.nOffset + walk.nEventPos,
                                    "the first track ends inside a delta time (" + bytes +
                                        ") and has no end-of-track event (FF 2F 00): the transfer ends here",
                                    languages);
                break;
            }
            findings.AddWarning(file, PlaceKind::BYTE, track.nOffset + track.nLength,
                                "the first track has no end-of-track event (FF 2F 00): the transfer ends where "
                                "the track's data ends",
                                languages);
            break;
        }
        case TrackWalkEnd::END_OF_TRACK:
            if (walk.nEndPos < track.nLength)
                findings.AddWarning(file, PlaceKind::BYTE, track.nOffset + walk.nEndPos,
                                    std::to_string(track.nLength - walk.nEndPos) +
                                        " bytes of the first track follow its end-of-track event and are never sent",
                                    languages);
            break;
        case TrackWalkEnd::STOPPED:  // never: the checker looks at every message
            break;
    }
}

void CheckSchedule(const CTrackChecker& checker, const DataFileSummary& summary, const std::string& file,
                   unsigned languages, CFindings& findings) {
    if (!summary.longestBacklog) return;
    const CableBacklog& backlog = *summary.longestBacklog;
    std::uint64_t nBytes = 0;
    for (std::size_t i = backlog.nFirst; i <= backlog.nLast; ++i) nBytes += summary.schedule[i].nBytes;
    // Due times can go back (a slower tempo rescales the song position): the stretch ends at
    // the latest of them.
    std::uint32_t nLatestMs = 0;
    for (std::size_t i = backlog.nFirst; i <= backlog.nLast; ++i)
        nLatestMs = std::max(nLatestMs, summary.schedule[i].nDueMs);
    const std::uint64_t nScheduledUs = std::uint64_t{nLatestMs - summary.schedule[backlog.nFirst].nDueMs} * 1000;
    findings.AddWarning(
        file, PlaceKind::BYTE, checker.MessagePosition(backlog.nFirst),
        "the schedule is faster than a MIDI cable (3125 bytes a second) from message " +
            std::to_string(backlog.nFirst + 1) + " to message " + std::to_string(backlog.nLast + 1) + ": their " +
            std::to_string(nBytes) + " bytes are due within " + Seconds(nScheduledUs) + " but need " +
            Seconds(nBytes * WirePacer::MICROS_PER_BYTE) + " on the cable, so messages leave up to " +
            Seconds(backlog.nMaxLateUs) + " late and the instrument gets less time between them than planned",
        languages);
}

}  // namespace

std::optional<CableBacklog> FindLongestCableBacklog(const std::vector<ScheduledMessage>& schedule) {
    std::optional<CableBacklog> longest;
    CableBacklog current;
    std::uint64_t nCableFreeUs = 0;
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        const std::uint64_t nDueUs = std::uint64_t{schedule[i].nDueMs} * 1000;
        const bool bLate = i > 0 && nDueUs < nCableFreeUs;
        if (!bLate) current = CableBacklog{i, i, 0, 0};
        const std::uint64_t nStartUs = bLate ? nCableFreeUs : nDueUs;
        nCableFreeUs = nStartUs + schedule[i].nBytes * WirePacer::MICROS_PER_BYTE;
        if (!bLate) continue;
        current.nLast = i;
        current.nMaxLateUs = std::max(current.nMaxLateUs, nStartUs - nDueUs);
        current.nLengthUs = nCableFreeUs - std::uint64_t{schedule[current.nFirst].nDueMs} * 1000;
        if (!longest || current.nLengthUs > longest->nLengthUs) longest = current;
    }
    return longest;
}

DataFileSummary CheckDataFile(const std::string& file, const OpenedFile& opened, const UpgradeConfig& config,
                              unsigned languages, CFindings& findings) {
    DataFileSummary summary;
    summary.file = file;
    auto pData = std::make_unique<CUpgradeData>();
    if (!pData->Load(opened, ExpectedHeaderMagic(config))) {
        // The memory reason reads as a clause of its own here.
        const std::string reason =
            (pData->GetStatus() == DATA_NO_MEMORY ? "there is " : "") + DescribeDataLoadFailure(*pData, config);
        const DataFormatProblem problem = pData->GetFormatProblem();
        findings.AddError(file, problem.nTrack >= 0 ? PlaceKind::BYTE : PlaceKind::NONE, problem.nOffset,
                          reason + ": the wizard does not start", languages);
        return summary;
    }
    CheckContainer(*pData, file, languages, findings);

    CTrackChecker checker(*pData, GetEndWaitSeconds(config), file, languages, findings);
    // The transmitter's own walk; nothing is opened or sent.
    const TrackWalkResult walk = WalkTrack(pData->GetTrack(0), checker);
    checker.ReportCounts();
    checker.ReportOutOfStep();
    if (!checker.IsOutOfStep()) CheckWalkEnd(*pData, checker, walk, file, languages, findings);
    if (checker.Messages() == 0)
        findings.AddError(file, PlaceKind::NONE, 0,
                          checker.IsOutOfStep()
                              ? "the walk meets no System Exclusive message: the transfer sends nothing"
                              : "the first track holds no System Exclusive message: the transfer sends nothing",
                          languages);

    summary.bWalked = true;
    summary.schedule = checker.Schedule();
    summary.nMessages = checker.Messages();
    for (const ScheduledMessage& message : summary.schedule) summary.nBytes += message.nBytes;
    for (const ScheduledMessage& message : summary.schedule)
        summary.nScheduleMs = std::max(summary.nScheduleMs, message.nDueMs);
    summary.nCableUs = summary.nBytes * WirePacer::MICROS_PER_BYTE;
    summary.longestBacklog = FindLongestCableBacklog(summary.schedule);
    if (!checker.IsOutOfStep()) CheckSchedule(checker, summary, file, languages, findings);
    return summary;
}
