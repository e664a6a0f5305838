// The transmitting thread on Windows: the time-critical priority of the process's priority
// class, the highest a program may take without the real-time class, which would also hold
// up the system's own input and disk threads.
#include "transmit/transfer_priority.h"

#include <windows.h>

#include "model/windows_text.h"

CTransferPriority::CTransferPriority() {
    m_nOldPriority = GetThreadPriority(GetCurrentThread());
    m_bRealTime = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
    if (!m_bRealTime) m_nError = GetLastError();
}

CTransferPriority::~CTransferPriority() {
    if (m_bRealTime) SetThreadPriority(GetCurrentThread(), m_nOldPriority);
}

std::string CTransferPriority::Describe() const {
    if (m_bRealTime) return "Scheduling: time-critical thread priority";
    return "Scheduling: normal; time-critical thread priority was refused: " + DescribeWindowsError(m_nError);
}
