#include "transmit/transfer_priority.h"

#include <cerrno>
#include <cstring>

#include <pthread.h>
#include <sys/resource.h>

CTransferPriority::CTransferPriority() {
    if (pthread_getschedparam(pthread_self(), &m_nOldPolicy, &m_oldParam) != 0) {
        m_nOldPolicy = SCHED_OTHER;
        m_oldParam = sched_param{};
    }
    sched_param param{};
    param.sched_priority = TRANSFER_RT_PRIORITY;
    m_nError = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    m_bRealTime = m_nError == 0;
}

CTransferPriority::~CTransferPriority() {
    if (m_bRealTime) pthread_setschedparam(pthread_self(), m_nOldPolicy, &m_oldParam);
}

std::string CTransferPriority::Describe() const {
    if (m_bRealTime)
        return "Scheduling: real-time (SCHED_FIFO, priority " + std::to_string(TRANSFER_RT_PRIORITY) + ")";
    std::string reason = std::strerror(m_nError);
    rlimit limit{};
    if (m_nError == EPERM && getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur < TRANSFER_RT_PRIORITY)
        reason = "RLIMIT_RTPRIO is " + std::to_string(limit.rlim_cur) + " (see the README on real-time priority)";
    return "Scheduling: normal; real-time priority is not allowed here: " + reason;
}
