// End-to-end tests of the JACK backend against a running JACK server (./test starts one with
// the dummy backend): blocks go out through the system MidiOut, midi_capture records what
// arrives at its input port, and the record is compared with what was sent.
#include "midi_out.h"
#include "midi_reason_text.h"
#include "model/message_catalogue.h"
#include "wire_pacer.h"
#include "midi_capture_process.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>


namespace {

const std::vector<uint8_t> NOTE_ON = {0x90, 0x3C, 0x64};

using Bytes = std::vector<uint8_t>;

// A System Exclusive message of nLength bytes: F0, our id 7D, counting data bytes, F7.
Bytes MakeSysEx(size_t nLength) {
  Bytes message(nLength);
  message.front() = 0xF0;
  message[1] = 0x7D;
  for (size_t i = 2; i + 1 < nLength; ++i)
    message[i] = static_cast<uint8_t>((i * 7 + 3) & 0x7F);
  message.back() = 0xF7;
  return message;
}

// Cuts the message into blocks: the first of nFirst bytes, then nEach bytes each.
std::vector<Bytes> CutIntoBlocks(const Bytes& message, size_t nFirst, size_t nEach) {
  std::vector<Bytes> blocks;
  size_t nAt = 0;
  for (size_t nSize = nFirst; nAt < message.size(); nSize = nEach) {
    const size_t nTake = std::min(nSize, message.size() - nAt);
    blocks.emplace_back(message.begin() + nAt, message.begin() + nAt + nTake);
    nAt += nTake;
  }
  return blocks;
}

class JackEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_capture.IsReady()) << "midi_capture did not start; is a JACK server running?";
    m_pProbe = jack_client_open("probe", JackNoStartServer, nullptr);
    ASSERT_NE(m_pProbe, nullptr);
    m_nSampleRate = jack_get_sample_rate(m_pProbe);
    m_nPeriodFrames = jack_get_buffer_size(m_pProbe);
    m_pMidiOut = CreateSystemMidiOut();
    m_pMidiOut->RefreshOutputs();
    for (uint32_t n = 0; n < m_pMidiOut->CountOutputs(); ++n)
      if (m_pMidiOut->GetOutputName(n) == CAPTURE_OUTPUT_NAME)
        m_nCaptureDevice = n;
    ASSERT_NE(m_nCaptureDevice, MIDI_MAPPER) << "the output list does not offer " << CAPTURE_OUTPUT_NAME;
  }

  // Sends the blocks through device nDevice, closes, and returns what the capture received.
  std::vector<CapturedEvent> SendAndCapture(uint32_t nDevice, const std::vector<Bytes>& blocks) {
    EXPECT_EQ(m_pMidiOut->Open(nDevice), MidiResult::OK);
    for (const Bytes& block : blocks)
      EXPECT_EQ(m_pMidiOut->Send(block, block == NOTE_ON ? MidiBlockKind::MESSAGES : MidiBlockKind::SYSEX_PIECE),
                MidiResult::OK);
    EXPECT_EQ(m_pMidiOut->Close(), MidiResult::OK);
    return m_capture.Stop();
  }

  void TearDown() override {
    if (m_pProbe)
      jack_client_close(m_pProbe);
  }

  CaptureProcess m_capture{testing::TempDir() + "midi_capture_" + std::to_string(getpid()) + ".txt", false};
  jack_client_t* m_pProbe = nullptr;  // looks at the server's ports from outside
  jack_nframes_t m_nSampleRate = 0;
  jack_nframes_t m_nPeriodFrames = 0;
  std::unique_ptr<MidiOut> m_pMidiOut;
  uint32_t m_nCaptureDevice = MIDI_MAPPER;
};

struct SplitCase {
  const char* pszName;
  size_t nMessage;  // bytes of the System Exclusive message, F0 and F7 included
  size_t nFirst;    // bytes of its first block
  size_t nEach;     // bytes of each further block
};

void PrintTo(const SplitCase& split, std::ostream* pOut) {
  *pOut << split.pszName << " (" << split.nMessage << " bytes as " << split.nFirst << ", then " << split.nEach << " each)";
}

class JackSysExDelivery : public JackEndToEnd, public testing::WithParamInterface<SplitCase> {};

// Every byte arrives in order; each event stays inside one block as sent (so the short message
// after the System Exclusive blocks is an event of its own); no event is larger than a piece;
// and the bytes never run ahead of the MIDI wire rate by more than the allowed backlog.
TEST_P(JackSysExDelivery, EveryByteArrivesInOrderAtTheWireRate) {
  const SplitCase& split = GetParam();
  std::vector<Bytes> blocks = CutIntoBlocks(MakeSysEx(split.nMessage), split.nFirst, split.nEach);
  blocks.push_back(NOTE_ON);

  const std::vector<CapturedEvent> events = SendAndCapture(m_nCaptureDevice, blocks);
  ASSERT_FALSE(events.empty());

  Bytes sent, received;
  std::vector<size_t> blockEnds, eventEnds;
  for (const Bytes& block : blocks) {
    sent.insert(sent.end(), block.begin(), block.end());
    blockEnds.push_back(sent.size());
  }
  for (const CapturedEvent& event : events) {
    EXPECT_LE(event.bytes.size(), WirePacer::MAX_PIECE);
    received.insert(received.end(), event.bytes.begin(), event.bytes.end());
    eventEnds.push_back(received.size());
  }
  ASSERT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "the bytes arrived changed or out of order";
  for (size_t nEnd : blockEnds)
    EXPECT_TRUE(std::find(eventEnds.begin(), eventEnds.end(), nEnd) != eventEnds.end())
        << "an event runs across the block boundary at byte " << nEnd;
  EXPECT_EQ(events.back().bytes, NOTE_ON);

  // Under load an event may reach the capture a period later than it was written, the first
  // one included; a period each way is allowed for that.
  const double dBytesPerFrame = 3125.0 / m_nSampleRate;
  const double dJitter = 2.0 * m_nPeriodFrames * dBytesPerFrame;
  size_t nSoFar = 0;
  for (const CapturedEvent& event : events) {
    nSoFar += event.bytes.size();
    const double dAllowed =
        WirePacer::MAX_BACKLOG + (event.nTime - events.front().nTime) * dBytesPerFrame + dJitter + 1;
    ASSERT_LE(nSoFar, dAllowed) << "faster than the MIDI wire at frame " << event.nTime;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Splits, JackSysExDelivery,
    testing::Values(SplitCase{"TransmitterPieces", 2000, 512, 512},        // F0 + 511, 512, 512, 464
                    SplitCase{"FloodThatOverfillsTheRing", 9000, 512, 512},  // more than the ring holds
                    SplitCase{"BlocksLongerThanAPiece", 3001, 1500, 1501}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.pszName); });

TEST_F(JackEndToEnd, MapperOpensTheFirstOutput) {
  if (m_pMidiOut->GetOutputName(0) != CAPTURE_OUTPUT_NAME)
    GTEST_SKIP() << "another MIDI output comes first on this machine: " << m_pMidiOut->GetOutputName(0).value_or("");
  const Bytes check = {0xF0, 0x7D, 0x01, 0xF7};
  const std::vector<CapturedEvent> events = SendAndCapture(MIDI_MAPPER, {check});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, check);
}

TEST_F(JackEndToEnd, OpenConnectsOurNamedPortToTheChosenInputAndCloseRemovesIt) {
  ASSERT_EQ(m_pMidiOut->Open(m_nCaptureDevice), MidiResult::OK);
  const jack_port_t* pOurs = jack_port_by_name(m_pProbe, "upgrade:midi_out");
  ASSERT_NE(pOurs, nullptr) << "no port upgrade:midi_out while open";
  EXPECT_TRUE(jack_port_connected_to(pOurs, "capture:in"));
  EXPECT_EQ(m_pMidiOut->Close(), MidiResult::OK);
  EXPECT_EQ(jack_port_by_name(m_pProbe, "upgrade:midi_out"), nullptr);
}

// An output that goes away between the listing and the open gives a failed open with the
// reason, not a crash, and nothing is left registered behind.
TEST_F(JackEndToEnd, OutputThatWentAwayAfterTheListingFailsToOpen) {
  m_capture.Stop();
  EXPECT_EQ(m_pMidiOut->Open(m_nCaptureDevice), MidiResult::OPEN_FAILED);
  EXPECT_EQ(DescribeMidiReason(m_pMidiOut->GetFailureReason(), LANGUAGE_ENGLISH),
            "the port capture:in is not there any more");
  EXPECT_EQ(m_pMidiOut->Send(NOTE_ON, MidiBlockKind::MESSAGES), MidiResult::NOT_OPEN);
  EXPECT_EQ(m_pMidiOut->Close(), MidiResult::OK);
}

}  // namespace
