#include "app/data_file_check.h"

#include "midi/sysex_sender.h"
#include "setup/upgrade_config.h"
#include "setup/upgrade_data.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr std::uint64_t CABLE_US_PER_BYTE = 1000000 / MIDI_CABLE_BYTES_PER_SECOND;

// Messages of one kind reported one by one before the rest are counted in one line.
constexpr std::uint32_t MAX_REPORTED_MESSAGES = 10;

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string Seconds(std::uint64_t nMicroseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(nMicroseconds) / 1e6);
    return text;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::string Tag(const std::uint8_t* p) {
    std::string tag;
    for (int i = 0; i < 4; ++i) tag += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    return "\"" + tag + "\"";
}

// The loader's reason for refusing the file, with the numbers the file holds.
std::string DescribeFormatProblem(const CUpgradeData& data) {
    const DataFormatProblem problem = data.GetFormatProblem();
    const std::uint8_t* p = data.GetImage();
    const std::uint32_t nSize = data.GetImageSize();
    const std::string track = "track chunk " + std::to_string(problem.nTrack + 1) + " of " +
                              std::to_string(data.GetTrackCount());
    switch (problem.fault) {
        case DataFormatFault::SHORT_HEADER:
            return "the file has " + std::to_string(nSize) + " bytes, fewer than the 14 of its header";
        case DataFormatFault::WRONG_TAG:
            return "the file starts with " + Tag(p) + ", not \"" + std::string(ExpectedHeaderMagic()) +
                   "\": the key \"data\" of common.txt is \"" + g_config.data_format +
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

// Looks at each event of the first track as the transmitter meets it.
class CTrackChecker : public CTrackVisitor {
public:
    CTrackChecker(const CSysExSender& data, const std::string& file, unsigned languages, CFindings& findings)
        : m_pImage(data.GetImage()), m_nTrackOffset(data.GetTrackWindow(0).nOffset), m_file(file),
          m_languages(languages), m_findings(findings) {}

    bool OnSysEx(const TrackSysExEvent& event) override {
        const std::uint8_t* pData = m_pImage + m_nTrackOffset + event.nDataPos;
        ++m_nMessages;
        const std::string message = "System Exclusive message " + std::to_string(m_nMessages);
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
        m_schedule.push_back({event.nDueMs, std::uint64_t{event.nLength} + 1});
        m_positions.push_back(m_nTrackOffset + event.nEventPos);
        return true;  // every message is looked at
    }

    void OnTempo(std::uint32_t nEventPos, std::uint32_t nTicks, std::uint32_t nTempo) override {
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
    void Warn(std::uint32_t nEventPos, const std::string& text) {
        m_findings.AddWarning(m_file, PlaceKind::BYTE, m_nTrackOffset + nEventPos, text, m_languages);
    }

    void Report(std::uint32_t& nCount, const TrackSysExEvent& event, const std::string& text) {
        if (++nCount <= MAX_REPORTED_MESSAGES)
            m_findings.AddError(m_file, PlaceKind::BYTE, m_nTrackOffset + event.nEventPos, text, m_languages);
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

std::string DescribeBadEvent(const TrackWalkResult& walk) {
    if (walk.status < 0x80)
        return "an event without a status byte, and no status before it to run on";
    if (!IsSizedEventStatus(walk.status))
        return "an event with the status " + Hex2(walk.status) +
               ", which has no size in a track (system common and real-time messages cannot stand there)";
    return "an event with the status " + Hex2(walk.status) +
           " that does not fit: it runs past the end of the track, or is too short for its meta type";
}

void CheckContainer(const CSysExSender& data, const std::string& file, unsigned languages, CFindings& findings) {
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

void CheckWalkEnd(const CSysExSender& data, const TrackWalkResult& walk, const std::string& file,
                  unsigned languages, CFindings& findings) {
    const TrackWindow track = data.GetTrackWindow(0);
    switch (walk.end) {
        case TrackWalkEnd::BAD_EVENT:
            findings.AddError(file, PlaceKind::BYTE, track.nOffset + walk.nEventPos,
                              DescribeBadEvent(walk) + ": the transfer stops here, and the " +
                                  std::to_string(track.nLength - walk.nEventPos) +
                                  " bytes of the track from here on are never sent",
                              languages);
            break;
        case TrackWalkEnd::TRACK_END:
            findings.AddWarning(file, PlaceKind::BYTE, track.nOffset + track.nLength,
                                "the first track has no end-of-track event (FF 2F 00): the transfer ends where "
                                "the track's data ends",
                                languages);
            break;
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
    const std::uint64_t nScheduledUs =
        std::uint64_t{summary.schedule[backlog.nLast].nDueMs - summary.schedule[backlog.nFirst].nDueMs} * 1000;
    findings.AddWarning(
        file, PlaceKind::BYTE, checker.MessagePosition(backlog.nFirst),
        "the schedule is faster than a MIDI cable (3125 bytes a second) from message " +
            std::to_string(backlog.nFirst + 1) + " to message " + std::to_string(backlog.nLast + 1) + ": their " +
            std::to_string(nBytes) + " bytes are due within " + Seconds(nScheduledUs) + " but need " +
            Seconds(nBytes * CABLE_US_PER_BYTE) + " on the cable, so messages leave up to " +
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
        nCableFreeUs = nStartUs + schedule[i].nBytes * CABLE_US_PER_BYTE;
        if (!bLate) continue;
        current.nLast = i;
        current.nMaxLateUs = std::max(current.nMaxLateUs, nStartUs - nDueUs);
        current.nLengthUs = nCableFreeUs - std::uint64_t{schedule[current.nFirst].nDueMs} * 1000;
        if (!longest || current.nLengthUs > longest->nLengthUs) longest = current;
    }
    return longest;
}

DataFileSummary CheckDataFile(const std::string& file, const OpenedFile& opened, unsigned languages,
                              CFindings& findings) {
    DataFileSummary summary;
    summary.file = file;
    // The transmitter's object, so that the walk is the transmitter's own; nothing is opened or sent.
    auto pData = std::make_unique<CSysExSender>();
    if (!pData->Load(opened)) {
        std::string reason;
        switch (pData->GetStatus()) {
            case DATA_OK: reason = "the file is empty"; break;
            case DATA_NO_MEMORY: reason = "there is not enough memory to hold the file"; break;
            case DATA_BAD_FORMAT: reason = DescribeFormatProblem(*pData); break;
            default: reason = "the file cannot be opened or read"; break;
        }
        const DataFormatProblem problem = pData->GetFormatProblem();
        findings.AddError(file, problem.nTrack >= 0 ? PlaceKind::BYTE : PlaceKind::NONE, problem.nOffset,
                          reason + ": the wizard does not start", languages);
        return summary;
    }
    CheckContainer(*pData, file, languages, findings);

    CTrackChecker checker(*pData, file, languages, findings);
    const TrackWalkResult walk = pData->WalkFirstTrack(checker);
    checker.ReportCounts();
    CheckWalkEnd(*pData, walk, file, languages, findings);
    if (checker.Messages() == 0)
        findings.AddError(file, PlaceKind::NONE, 0,
                          "the first track holds no System Exclusive message: the transfer sends nothing",
                          languages);

    summary.bWalked = true;
    summary.schedule = checker.Schedule();
    summary.nMessages = checker.Messages();
    for (const ScheduledMessage& message : summary.schedule) summary.nBytes += message.nBytes;
    summary.nScheduleMs = summary.schedule.empty() ? 0 : summary.schedule.back().nDueMs;
    summary.nCableUs = summary.nBytes * CABLE_US_PER_BYTE;
    summary.longestBacklog = FindLongestCableBacklog(summary.schedule);
    CheckSchedule(checker, summary, file, languages, findings);
    return summary;
}
