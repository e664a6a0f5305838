// The capture client of the MIDI end-to-end tests must never outlive what it serves: it ends
// when the process that started it dies (so a crashed test does not keep the client name
// "capture" taken for the tests after it) and when its JACK server goes away. Each case runs
// against a JACK server of its own with the dummy backend.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jack_server_process.h"
#include "program_process.h"

namespace {

namespace fs = std::filesystem;

pid_t Spawn(const std::vector<std::string>& args, int nStdout = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (nStdout >= 0)
    posix_spawn_file_actions_adddup2(&actions, nStdout, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  return SpawnProgram(args, actions);
}

// The exit status of a child once it has ended, or nothing when it is still running after the limit.
std::optional<int> WaitForExit(pid_t pid, std::chrono::seconds limit) {
  const auto tEnd = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < tEnd) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

class CaptureLifetime : public testing::Test {
protected:
  void SetUp() override {
    // Orphaned grandchildren come to this process, so that it can wait for them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    setenv("JACK_DEFAULT_SERVER", m_server.c_str(), 1);
    m_pServer.emplace(m_server, std::vector<std::string>{"--no-realtime"}, 64, "/dev/null");
    ASSERT_TRUE(m_pServer->IsReady()) << "the JACK server did not come up";
    ASSERT_EQ(pipe(m_ready), 0);
  }
  void TearDown() override {
    for (pid_t pid : {m_nParent, m_nCapture}) {
      if (pid > 0 && kill(pid, SIGKILL) == 0)
        waitpid(pid, nullptr, 0);
    }
    // Stopped, not killed: a killed server would leave its entry in JACK's registry, which
    // holds eight, and after a few runs no server could start.
    m_pServer.reset();
    close(m_ready[0]);
    close(m_ready[1]);
    fs::remove(m_file);
    EXPECT_FALSE(IsJackServerRegistered(m_server)) << "the server's entry was left in JACK's registry of servers";
  }

  // Reads the capture's "ready" line from the pipe its standard output goes to.
  bool CaptureIsReady() {
    close(m_ready[1]);
    m_ready[1] = -1;
    char line[16] = {};
    size_t nRead = 0;
    while (nRead < 6) {
      const ssize_t n = read(m_ready[0], line + nRead, 6 - nRead);
      if (n <= 0)
        return false;
      nRead += static_cast<size_t>(n);
    }
    return std::string(line) == "ready\n";
  }

  // The client name "capture" can be taken again.
  bool CaptureNameIsFree() {
    jack_client_t* pClient = jack_client_open("capture", static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr);
    if (!pClient)
      return false;
    jack_client_close(pClient);
    return true;
  }

  const std::string m_server = "capture-test-" + std::to_string(getpid());
  const fs::path m_file = fs::path(testing::TempDir()) / ("capture-" + std::to_string(getpid()) + ".txt");
  std::optional<JackServerProcess> m_pServer;
  pid_t m_nParent = -1;  // a stand-in for a test process that starts the capture
  pid_t m_nCapture = -1;
  int m_ready[2] = {-1, -1};
};

TEST_F(CaptureLifetime, EndsWhenTheProcessThatStartedItDies) {
  int pidPipe[2];
  ASSERT_EQ(pipe(pidPipe), 0);
  m_nParent = fork();
  ASSERT_GE(m_nParent, 0);
  if (m_nParent == 0) {
    // A test process that starts the capture and then crashes.
    const pid_t nCapture = Spawn({MIDI_CAPTURE_PATH, "capture", m_file.string()}, m_ready[1]);
    if (write(pidPipe[1], &nCapture, sizeof nCapture) != sizeof nCapture)
      _exit(1);
    pause();
    _exit(0);
  }
  close(pidPipe[1]);
  ASSERT_EQ(read(pidPipe[0], &m_nCapture, sizeof m_nCapture), static_cast<ssize_t>(sizeof m_nCapture));
  close(pidPipe[0]);
  ASSERT_GT(m_nCapture, 0);
  ASSERT_TRUE(CaptureIsReady());
  EXPECT_FALSE(CaptureNameIsFree());

  kill(m_nParent, SIGKILL);
  waitpid(m_nParent, nullptr, 0);
  m_nParent = -1;
  ASSERT_TRUE(WaitForExit(m_nCapture, std::chrono::seconds(10)).has_value()) << "the capture outlived its parent";
  m_nCapture = -1;
  EXPECT_TRUE(CaptureNameIsFree());
}

TEST_F(CaptureLifetime, EndsWithStatus1WhenItsServerGoesAway) {
  m_nCapture = Spawn({MIDI_CAPTURE_PATH, "capture", m_file.string()}, m_ready[1]);
  ASSERT_GT(m_nCapture, 0);
  ASSERT_TRUE(CaptureIsReady());

  m_pServer->Stop(SIGTERM);
  const std::optional<int> status = WaitForExit(m_nCapture, std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value()) << "the capture outlived its JACK server";
  m_nCapture = -1;
  EXPECT_EQ(*status, 1);
}

}  // namespace
