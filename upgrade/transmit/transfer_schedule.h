// The schedule of a transfer: every System Exclusive message of the upgrade data's first track,
// whole, with the time it is due after the start. It is made by the same walk of the track
// (track_walker.h) that the transmitter sends on, and it counts what the transmitter will send;
// a sender that cannot wait by itself (the web page, which hands each message with its time to
// the browser ahead of time) takes it whole, so the two never disagree about what goes out when.
#pragma once

#include "model/track_walker.h"
#include "model/upgrade_data.h"

#include <cstdint>
#include <span>
#include <vector>

// The track the transmitter sends: only the first.
constexpr int TRANSFER_TRACK = 0;

// One message of the schedule: where its data lies in the track and when it is due.
struct ScheduledSysEx {
  std::uint32_t nDueMs = 0;    // milliseconds after the start of the transfer
  std::uint32_t nDataPos = 0;  // where its data starts in the track, after F0 and the length
  std::uint32_t nLength = 0;   // data bytes, F7 included; the message is F0 and these
  std::uint32_t nNextPos = 0;  // where the event after it starts, for the progress in the track
};

struct TransferSchedule {
  std::vector<ScheduledSysEx> messages;  // in track order, which is the order of their due times
  TrackWalkEnd end = TrackWalkEnd::TRACK_END;  // how the walk ended: BAD_EVENT leaves the rest unsent
  std::uint32_t nTrackLength = 0;              // the track window's length, for the progress
  std::uint64_t nBytes = 0;                    // bytes of all messages, each F0 included
};

// Walks the first track of data as the transmitter does and keeps every message it would send.
TransferSchedule BuildTransferSchedule(const CUpgradeData& data);

// The progress bar's position, 0 to 100, once the walk has reached nNextPos of a track of
// nTrackLength bytes.
int GetTrackProgress(std::uint32_t nNextPos, std::uint32_t nTrackLength);

// The bytes of a scheduled message as the instrument receives them: F0, then its data.
std::vector<std::uint8_t> GetScheduledMessageBytes(std::span<const std::uint8_t> track, const ScheduledSysEx& message);
