// The real-time scheduling of the transfer thread: granted for the transfer and given back
// after it; refused (RLIMIT_RTPRIO of 0, no privilege) without harm, with the reason.
#include "transmit/transfer_priority.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

TEST(TransferPriority, TransferThreadRunsRealTimeAndGetsItsSchedulingBack) {
  int nPolicy = -1;
  sched_param param{};
  {
    const CTransferPriority priority;
    if (!priority.IsRealTime())
      GTEST_SKIP() << "real-time scheduling is not allowed here: " << priority.Describe();
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &nPolicy, &param), 0);
    EXPECT_EQ(nPolicy, SCHED_FIFO);
    EXPECT_EQ(param.sched_priority, 5);
    EXPECT_EQ(priority.Describe(), "Scheduling: real-time (SCHED_FIFO, priority 5)");
  }
  ASSERT_EQ(pthread_getschedparam(pthread_self(), &nPolicy, &param), 0);
  EXPECT_EQ(nPolicy, SCHED_OTHER);
}

// In a process of its own that may not raise its priority: as user 65534 when the tests run
// as root (root may whatever its limits say), with RLIMIT_RTPRIO at 0.
TEST(TransferPriority, RefusedRealTimeLeavesNormalPriorityAndSaysWhy) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(2);
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_RTPRIO, &none) != 0)
      _exit(3);
    const CTransferPriority priority;
    int nPolicy = -1;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &nPolicy, &param);
    const std::string report = std::string(priority.IsRealTime() ? "real-time" : "normal") + "|" +
                               std::to_string(nPolicy) + "|" + priority.Describe();
    (void)!write(fds[1], report.data(), report.size());
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not drop its rights";
  EXPECT_EQ(report, "normal|" + std::to_string(SCHED_OTHER) +
                        "|Scheduling: normal; real-time priority is not allowed here: RLIMIT_RTPRIO is 0 (see the "
                        "README on real-time priority)");
}

}  // namespace
