// Fuzzes upgrade's transmitter: the upgrade data file is loaded as start-up loads it, then the
// transmission thread's body walks it to its end into a recording output with a clock that
// jumps instead of sleeping. A walk of the track written here from the file format alone
// says what must have gone out: every System Exclusive message up to where the walk ends,
// F0 first, in blocks of at most 512 bytes, each sent when it is due, with the progress
// reported once per event. A second transmission must send the same again.
//
// Input: one byte of settings, then the data file.
//   bit 0     the header tag "data" asks for: 1 "MThd", 0 "NZem"
//   bit 1     the output does not open
//   bit 2     every send reports a failure (the walk stops at the first)
//   bits 3-4  milliseconds each send keeps the caller (0 to 3)
//   bits 5-6  the end wait in seconds (0 to 3)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "midi/midi_device_list.h"
#include "transmit/sysex_sender.h"
#include "model/upgrade_config.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Moves only when slept on, or when a send takes time.
class JumpingClock final : public TransferClock {
public:
    TimePoint Now() override { return m_tNow; }
    void SleepUntil(TimePoint tDue) override {
        Require(tDue >= TimePoint{}, "a due time before the start");
        m_tNow = std::max(m_tNow, tDue);
    }
    void Advance(std::chrono::milliseconds span) { m_tNow += span; }
    std::int64_t GetMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_tNow - TimePoint{}).count();
    }

private:
    TimePoint m_tNow{};
};

struct Block {
    std::int64_t nMs;
    const std::uint8_t* pBuffer;
    Bytes bytes;
};

class RecordingOutput final : public MidiOut {
public:
    RecordingOutput(JumpingClock& clock, bool bOpenFails, bool bSendFails, int nSendMs)
        : m_clock(clock), m_bOpenFails(bOpenFails), m_bSendFails(bSendFails), m_nSendMs(nSendMs) {}

    std::uint32_t CountOutputs() const override { return 1; }
    std::optional<std::string> GetOutputName(std::uint32_t) const override { return "Recorder"; }
    MidiResult Open(std::uint32_t) override {
        Require(!m_bOpen, "opened twice");
        ++m_nOpens;
        m_bOpen = !m_bOpenFails;
        return m_bOpenFails ? MidiResult::OPEN_FAILED : MidiResult::OK;
    }
    MidiResult Send(std::span<const std::uint8_t> block, MidiBlockKind kind) override {
        Require(m_bOpen, "a send to an output that is not open");
        Require(!block.empty() && block.size() <= SEND_BUFFER_SIZE, "a block of 1 to 512 bytes");
        Require(kind == MidiBlockKind::SYSEX_PIECE, "every block is System Exclusive data");
        m_blocks.push_back({m_clock.GetMs(), block.data(), Bytes(block.begin(), block.end())});
        m_clock.Advance(std::chrono::milliseconds(m_nSendMs));
        return m_bSendFails ? MidiResult::SEND_FAILED : MidiResult::OK;
    }
    MidiResult Close() override {
        Require(m_bOpen, "closed without a successful open");
        m_bOpen = false;
        ++m_nCloses;
        return MidiResult::OK;
    }

    JumpingClock& m_clock;
    const bool m_bOpenFails;
    const bool m_bSendFails;
    const int m_nSendMs;
    bool m_bOpen = false;
    int m_nOpens = 0;
    int m_nCloses = 0;
    std::vector<Block> m_blocks;
};

// What a walk of track 0 must send, worked out from the bytes of the track alone.
struct ExpectedWalk {
    std::vector<Bytes> messages;           // F0 and the event's data
    std::vector<std::uint32_t> dueMs;      // when each is due
    std::vector<int> progress;             // the position after each event
    std::vector<std::size_t> messageEvents;  // the event number of each message
    bool bWholeTrack = true;               // false when a bad event ended the walk
};

class TrackWalk {
public:
    TrackWalk(const std::uint8_t* pTrack, std::uint32_t nLength) : m_p(pTrack), m_nLength(nLength) {}

    ExpectedWalk Run() {
        ExpectedWalk walk;
        std::uint32_t pos = TRACK_EVENTS_START;
        std::uint8_t status = 0;
        std::uint64_t ticks = 0;
        std::uint32_t tempo = 500000;
        std::uint32_t clocks = 24;
        for (;;) {
            std::uint32_t delta;
            // Out of data where a delta time should be: the track has ended.
            if (!VarLen(pos, delta)) return walk;
            ticks = static_cast<std::uint32_t>(ticks + delta);  // 32 bits, as the sender counts
            if (pos >= m_nLength) return walk;
            if (m_p[pos] & 0x80) status = m_p[pos++];  // running status for every kind of event
            std::uint64_t length;
            if (!EventLength(status, pos, length) || pos + length > m_nLength) {
                walk.bWholeTrack = false;
                return walk;
            }
            const auto next = static_cast<std::uint32_t>(pos + length);
            bool bEnd = false;
            if (status == 0xFF) {
                const std::uint8_t type = m_p[pos];
                if (type == 0x2F) {
                    bEnd = true;
                } else if (type == 0x51) {  // FF 51 len t t t: read where the bytes are, whatever len says
                    if (pos + 5 > m_nLength) bEnd = true, walk.bWholeTrack = false;
                    else tempo = std::uint32_t{m_p[pos + 2]} << 16 | std::uint32_t{m_p[pos + 3]} << 8 | m_p[pos + 4];
                } else if (type == 0x58) {  // FF 58 len nn dd cc: a clocks byte of 0 is ignored
                    if (pos + 5 > m_nLength) bEnd = true, walk.bWholeTrack = false;
                    else if (m_p[pos + 4] != 0) clocks = m_p[pos + 4];
                }
            } else if (status == 0xF0) {
                std::uint32_t data = pos;
                std::uint32_t n;
                VarLen(data, n);
                walk.dueMs.push_back(static_cast<std::uint32_t>(ticks * tempo / (std::uint64_t{clocks} * 4000)));
                Bytes message{0xF0};
                message.insert(message.end(), m_p + data, m_p + data + n);
                walk.messages.push_back(std::move(message));
                walk.messageEvents.push_back(walk.progress.size());
            }
            walk.progress.push_back(static_cast<int>(std::uint64_t{next} * 100 / m_nLength));
            if (bEnd) return walk;
            pos = next;
        }
    }

private:
    bool VarLen(std::uint32_t& pos, std::uint32_t& value) const {
        value = 0;
        while (pos < m_nLength) {
            const std::uint8_t b = m_p[pos++];
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    // Bytes after the status byte: channel messages by their kind, F0 and F7 a length, FF a
    // type and a length.
    bool EventLength(std::uint8_t status, std::uint32_t pos, std::uint64_t& length) const {
        switch (status < 0xF0 ? status & 0xF0 : status) {
            case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: length = 2; return true;
            case 0xC0: case 0xD0: length = 1; return true;
            case 0xF0: case 0xF7: case 0xFF: {
                if (pos >= m_nLength) return false;
                std::uint32_t after = status == 0xFF ? pos + 1 : pos;
                std::uint32_t n;
                if (!VarLen(after, n)) return false;
                length = std::uint64_t{after - pos} + n;
                return true;
            }
            default: return false;
        }
    }

    const std::uint8_t* m_p;
    std::uint32_t m_nLength;
};

// Checks one transmission against the expected walk; the bytes it sent.
Bytes CheckTransmission(CSysExSender& sender, const ExpectedWalk& expected, std::uint8_t settings) {
    const bool bOpenFails = settings & 2;
    const bool bSendFails = settings & 4;
    const int nSendMs = (settings >> 3) & 3;
    const int nEndWait = (settings >> 5) & 3;
    g_config.time_end = nEndWait;

    JumpingClock clock;
    RecordingOutput output(clock, bOpenFails, bSendFails, nSendMs);
    std::vector<int> progress;
    int nGoOn = 0;
    std::int64_t nMsAtGoOn = -1;
    const TransferResult result = TransferThreadProc(
        sender, output, clock, [&](int nPosition) { progress.push_back(nPosition); },
        [&] {
            ++nGoOn;
            nMsAtGoOn = clock.GetMs();
        });

    Require(nGoOn == 1, "the wizard is asked to go on once, at the end");
    Require(output.m_nOpens == 1 && !output.m_bOpen, "the output is opened once and left closed");
    Require(!progress.empty() && progress.front() == 0, "the bar starts at 0");
    for (std::size_t i = 0; i < progress.size(); ++i) {
        Require(progress[i] >= 0 && progress[i] <= 100, "progress within 0 to 100");
        Require(i == 0 || progress[i] >= progress[i - 1], "progress never goes back");
    }
    if (bOpenFails) {
        Require(output.m_blocks.empty() && output.m_nCloses == 0 && progress.size() == 1,
                "nothing is sent when the output does not open");
        Require(result.output == MidiResult::OPEN_FAILED && result.nBytes == 0, "the failed open is reported");
        Require(nMsAtGoOn == nEndWait * 1000, "the end wait follows at once");
        return {};
    }
    Require(output.m_nCloses == 1, "the output is closed once");
    if (bSendFails && !expected.messages.empty()) {
        // The walk stops at the first piece the output refuses; the bar stays where the
        // events before that message left it.
        const Bytes& first = expected.messages[0];
        const std::size_t nEvents = expected.messageEvents[0];
        Require(output.m_blocks.size() == 1, "nothing is sent after the first failure");
        Require(output.m_blocks[0].nMs == expected.dueMs[0], "the first message leaves when it is due");
        Require(output.m_blocks[0].bytes == Bytes(first.begin(), first.begin() + std::min(first.size(), SEND_BUFFER_SIZE)),
                "the first piece is the first message's");
        Require(std::vector<int>(progress.begin() + 1, progress.end()) ==
                    std::vector<int>(expected.progress.begin(), expected.progress.begin() + static_cast<std::ptrdiff_t>(nEvents)),
                "one progress report per event before the failed one");
        for (int nPosition : progress) Require(nPosition < 100, "a failed transfer never shows 100");
        Require(result.output == MidiResult::SEND_FAILED && !result.bWholeTrack && result.nMessages == 0 &&
                    result.nBytes == 0,
                "the failure is reported and nothing counts as sent");
        Require(nMsAtGoOn == static_cast<std::int64_t>(expected.dueMs[0]) + nSendMs + nEndWait * 1000,
                "the end wait follows the failure");
        return {};
    }
    std::vector<int> shown;
    for (int nPosition : expected.progress) shown.push_back(std::min(nPosition, 99));
    if (!expected.progress.empty() && expected.progress.back() == 100) shown.push_back(100);
    Require(std::vector<int>(progress.begin() + 1, progress.end()) == shown,
            "one progress report per event, at the position after it, 100 only after the close");
    Require(result.bWholeTrack == expected.bWholeTrack, "a bad event is what leaves the track unfinished");
    Require(result.nMessages == expected.messages.size(), "the message count");
    Require(result.output == MidiResult::OK, "no failure where the output gave none");

    // The blocks, message by message: F0 and up to 511 bytes, then pieces of up to 512.
    std::size_t b = 0;
    std::int64_t nNow = 0;
    Bytes sent;
    for (std::size_t m = 0; m < expected.messages.size(); ++m) {
        const Bytes& message = expected.messages[m];
        nNow = std::max<std::int64_t>(nNow, expected.dueMs[m]);
        Require(b < output.m_blocks.size(), "every message is sent");
        Require(output.m_blocks[b].bytes[0] == 0xF0, "a message's first block starts F0");
        Require(output.m_blocks[b].nMs == nNow, "a message leaves when it is due, or right after the one before");
        std::size_t nOffset = 0;
        while (nOffset < message.size()) {
            Require(b < output.m_blocks.size(), "every piece is sent");
            const Bytes& bytes = output.m_blocks[b].bytes;
            const std::size_t nPiece = std::min(message.size() - nOffset, SEND_BUFFER_SIZE);
            Require(bytes.size() == nPiece, "pieces are as large as they can be");
            Require(std::equal(bytes.begin(), bytes.end(), message.begin() + static_cast<std::ptrdiff_t>(nOffset)),
                    "the bytes sent are the track's System Exclusive data");
            nOffset += nPiece;
            nNow += nSendMs;
            ++b;
        }
        sent.insert(sent.end(), message.begin(), message.end());
    }
    Require(b == output.m_blocks.size(), "nothing is sent beyond the track's messages");
    Require(result.nBytes == sent.size(), "the byte count");
    Require(nMsAtGoOn == nNow + nEndWait * 1000, "the end wait is counted from the end of the walk");

    // Sixteen send buffers in rotation.
    for (std::size_t i = 0; i < output.m_blocks.size(); ++i) {
        if (i >= SEND_BUFFER_COUNT) {
            Require(output.m_blocks[i].pBuffer == output.m_blocks[i - SEND_BUFFER_COUNT].pBuffer,
                    "the buffers come round every sixteen pieces");
        }
    }
    std::set<const std::uint8_t*> buffers;
    for (std::size_t i = 0; i < std::min<std::size_t>(output.m_blocks.size(), SEND_BUFFER_COUNT); ++i) {
        buffers.insert(output.m_blocks[i].pBuffer);
    }
    Require(buffers.size() == std::min<std::size_t>(output.m_blocks.size(), SEND_BUFFER_COUNT),
            "sixteen pieces in a row use sixteen buffers");
    return sent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size == 0) return -1;
    const std::uint8_t settings = input[0];
    g_config = UpgradeConfig{};
    g_config.data_format = (settings & 1) ? "SMF" : "NZEM";
    g_nMidiOutDevice = MIDI_MAPPER;
    static CUpgradeData data;
    static CSysExSender sender(data);
    const bool bLoaded = LoadThroughFile(data, input + 1, size - 1);
    if (!bLoaded) return 0;  // start-up stops before the wizard

    const TrackWindow window = data.GetTrackWindow(0);
    const ExpectedWalk expected = TrackWalk(data.GetImage() + window.nOffset, window.nLength).Run();
    // While it waits, the transmitter looks at the output every 100 ms of the clock, so a
    // schedule of days would take millions of steps of the jumping clock per input. An hour
    // is far beyond any upgrade; longer schedules are left out (and out of the corpus).
    constexpr std::uint32_t LONGEST_SCHEDULE_MS = 3600 * 1000;
    if (std::any_of(expected.dueMs.begin(), expected.dueMs.end(),
                    [](auto nDueMs) { return nDueMs > LONGEST_SCHEDULE_MS; }))
        return -1;
    const Bytes first = CheckTransmission(sender, expected, settings);
    // A repeated upgrade starts again from the beginning of the track.
    Require(CheckTransmission(sender, expected, settings) == first, "a second transmission sends the same");
    return 0;
}
