// The checks of the upgrade data file for upgrade --check: the container as the loader
// checks it, then the first track walked exactly as the transmitter walks it (WalkTrack),
// without sending, and its schedule held against what a MIDI cable carries (the wire rate of
// midi/wire_pacer.h).
#pragma once

#include "check/check_findings.h"
#include "model/images_folder.h"
#include "model/upgrade_data.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One System Exclusive message of the schedule: when it is due and how many bytes go out.
struct ScheduledMessage {
    std::uint32_t nDueMs = 0;
    std::uint64_t nBytes = 0;
};

// A run of messages that the cable cannot carry as fast as they fall due: each after the
// first is due while the one before it is still on the cable.
struct CableBacklog {
    std::size_t nFirst = 0;        // index of its first message
    std::size_t nLast = 0;         // index of its last message
    std::uint64_t nLengthUs = 0;   // from the first message's due time until the cable is free again
    std::uint64_t nMaxLateUs = 0;  // the latest any of its messages leaves after its due time
};

// The longest backlog of the schedule, or nothing when every message can leave when due.
std::optional<CableBacklog> FindLongestCableBacklog(const std::vector<ScheduledMessage>& schedule);

struct DataFileSummary {
    std::string file;  // as common.txt names it
    bool bWalked = false;
    std::uint32_t nMessages = 0;
    std::uint64_t nBytes = 0;       // as sent: F0 and the data of each message
    std::uint32_t nScheduleMs = 0;  // when the last message is due
    std::uint64_t nCableUs = 0;     // what all the bytes take on a MIDI cable
    std::optional<CableBacklog> longestBacklog;
    std::vector<ScheduledMessage> schedule;
};

// Loads the opened file as start-up does (the header tag chosen by config's "data") and reports in
// the name file: a file that cannot be loaded, with the loader's reason; then the walk of
// its first track: events that stop the walk, status-less events that run on a System
// Exclusive status (sent as messages no reader of the file format finds), System Exclusive
// messages the instrument cannot take whole, tempo and time-signature changes that move the schedule, a missing
// end of track, and the schedule against the cable.
DataFileSummary CheckDataFile(const std::string& file, const OpenedFile& opened, const UpgradeConfig& config,
                              unsigned languages, CFindings& findings);
