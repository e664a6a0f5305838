// Real-time scheduling for the thread that transmits, for the time of a transfer, as audio
// and MIDI programs do: on a busy machine a thread at normal priority wakes milliseconds late,
// and the instrument then gets less than the gap its maker planned between two messages. The
// priority is modest, below the JACK server's own threads (priority 10 by default), so the
// transmitter never delays the cycles it feeds. Where the system does not allow it (an
// RLIMIT_RTPRIO of 0 and no privilege), the thread goes on at normal priority. On Windows the
// thread gets the time-critical priority of its process's class instead (transfer_priority_win.cpp).
#pragma once

#include <string>

#ifndef _WIN32
#include <sched.h>

constexpr int TRANSFER_RT_PRIORITY = 5;  // SCHED_FIFO, 1 (lowest) to 99
#endif

class CTransferPriority {
public:
    // Asks real-time scheduling for the calling thread; never fails.
    CTransferPriority();
    // Gives the thread back its own scheduling.
    ~CTransferPriority();
    CTransferPriority(const CTransferPriority&) = delete;
    CTransferPriority& operator=(const CTransferPriority&) = delete;

    bool IsRealTime() const { return m_bRealTime; }
    // One line for the user: which scheduling the transfer got, and why not real-time.
    std::string Describe() const;

private:
    bool m_bRealTime = false;
#ifdef _WIN32
    unsigned long m_nError = 0;  // why it was refused (GetLastError)
    int m_nOldPriority = 0;
#else
    int m_nError = 0;  // why it was refused
    int m_nOldPolicy = SCHED_OTHER;
    sched_param m_oldParam{};
#endif
};
