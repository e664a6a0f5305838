#include "transmit/transfer_schedule.h"

namespace {

constexpr std::uint8_t STATUS_SYSEX = 0xF0;

// Keeps each System Exclusive event the walk meets, never stopping it.
class CScheduleCollector : public CTrackVisitor {
public:
  explicit CScheduleCollector(TransferSchedule& schedule) : m_schedule(schedule) {}

  bool OnSysEx(const TrackSysExEvent& event) override {
    m_schedule.messages.push_back({event.nDueMs, event.nDataPos, event.nLength, 0});
    m_schedule.nBytes += std::uint64_t{event.nLength} + 1;  // the F0 that the file leaves out
    m_bOpen = true;
    return true;
  }

  // The event after the message starts here.
  void OnEventDone(std::uint32_t nNextPos) override {
    if (!m_bOpen)
      return;
    m_schedule.messages.back().nNextPos = nNextPos;
    m_bOpen = false;
  }

private:
  TransferSchedule& m_schedule;
  bool m_bOpen = false;  // the last message kept still waits for its next position
};

}  // namespace

TransferSchedule BuildTransferSchedule(const CUpgradeData& data) {
  TransferSchedule schedule;
  schedule.nTrackLength = data.GetTrackWindow(TRANSFER_TRACK).nLength;
  CScheduleCollector collector(schedule);
  schedule.end = WalkTrack(data.GetTrack(TRANSFER_TRACK), collector).end;
  return schedule;
}

int GetTrackProgress(std::uint32_t nNextPos, std::uint32_t nTrackLength) {
  return static_cast<int>(std::uint64_t{nNextPos} * 100 / nTrackLength);
}

std::vector<std::uint8_t> GetScheduledMessageBytes(std::span<const std::uint8_t> track, const ScheduledSysEx& message) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(std::size_t{message.nLength} + 1);
  bytes.push_back(STATUS_SYSEX);
  const auto data = track.subspan(message.nDataPos, message.nLength);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}
