// Test doubles of the transmitter's two seams: a clock that moves only when someone sleeps
// on it (or a send takes time), and a MidiOut that records every call with the clock's time.
#pragma once

#include "midi/midi_out.h"
#include "transmit/transfer_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace transmit_test {

using namespace std::chrono_literals;

class FakeClock final : public TransferClock {
public:
  TimePoint Now() override { return m_tNow; }
  void SleepUntil(TimePoint tDue) override {
    if (tDue > m_tNow)
      m_tNow = tDue;
  }
  void Advance(std::chrono::milliseconds span) { m_tNow += span; }
  // Milliseconds since the clock was made.
  int64_t GetMs() const { return std::chrono::duration_cast<std::chrono::milliseconds>(m_tNow - TimePoint{}).count(); }

private:
  TimePoint m_tNow{};
};

struct SentBlock {
  int64_t nMs;              // the clock's time when it was handed over
  const uint8_t* pBuffer;   // where the sender kept it
  std::vector<uint8_t> bytes;
};

class RecordingMidiOut final : public MidiOut {
public:
  explicit RecordingMidiOut(FakeClock& clock) : m_clock(clock) {}

  uint32_t CountOutputs() const override { return static_cast<uint32_t>(m_names.size()); }
  std::optional<std::string> GetOutputName(uint32_t nDevice) const override {
    if (nDevice >= m_names.size())
      return std::nullopt;
    return m_names[nDevice];
  }
  MidiResult Open(uint32_t nDevice) override {
    m_calls.push_back("open " + std::to_string(nDevice));
    m_bOpen = m_openResult == MidiResult::OK;
    return m_openResult;
  }
  MidiResult Send(std::span<const uint8_t> block, MidiBlockKind kind) override {
    m_calls.push_back("send " + std::to_string(block.size()));
    EXPECT_TRUE(m_bOpen) << "a block was sent to an output that is not open";
    EXPECT_EQ(kind, MidiBlockKind::SYSEX_PIECE) << "System Exclusive data was not sent as such";
    if (HasFault())
      return MidiResult::SEND_FAILED;
    m_sent.push_back({m_clock.GetMs(), block.data(), {block.begin(), block.end()}});
    m_clock.Advance(m_sendTime);
    return m_sendResult;
  }
  MidiResult Close() override {
    m_calls.push_back("close");
    m_bOpen = false;
    return HasFault() ? MidiResult::SEND_FAILED : m_closeResult;
  }
  MidiResult CheckOutput() override {
    ++m_nChecks;
    return HasFault() ? MidiResult::SEND_FAILED : MidiResult::OK;
  }
  MidiReason GetFailureReason() const override { return m_failureReason; }
  MidiReason GetUnconfirmedReason() const override { return m_unconfirmedReason; }

  // The bytes of all blocks, in order.
  std::vector<uint8_t> GetAllBytes() const {
    std::vector<uint8_t> all;
    for (const SentBlock& block : m_sent)
      all.insert(all.end(), block.bytes.begin(), block.bytes.end());
    return all;
  }

  std::vector<std::string> m_names = {"Recorder"};
  MidiResult m_openResult = MidiResult::OK;
  MidiResult m_sendResult = MidiResult::OK;
  MidiResult m_closeResult = MidiResult::OK;
  // From this time of the clock on, the output has lost its connection: sends, checks and
  // the close fail.
  std::optional<int64_t> m_nFaultAtMs;
  MidiReason m_failureReason;
  MidiReason m_unconfirmedReason;  // as PipeWire's JACK gives it when set
  std::chrono::milliseconds m_sendTime{0};  // how long each send keeps the caller
  std::vector<std::string> m_calls;
  std::vector<SentBlock> m_sent;
  int m_nChecks = 0;

private:
  bool HasFault() const { return m_nFaultAtMs && m_clock.GetMs() >= *m_nFaultAtMs; }

  FakeClock& m_clock;
  bool m_bOpen = false;
};

}  // namespace transmit_test
