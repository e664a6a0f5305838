// A JACK server with the dummy backend, started by one test or benchmark under a name of its
// own and stopped by its process id when the object goes (also when a test fails half way),
// so that it never meets the server that ./test runs or those of runs beside it. Its clients
// find it through JACK_DEFAULT_SERVER, which ScopedJackServerName sets for the child
// processes started meanwhile.
#pragma once

#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program_process.h"

class JackServerProcess {
public:
  // options come before the backend: "--no-realtime" or "-R", "-S" for a synchronous server.
  // The dummy backend runs at 48000 Hz with periods of nPeriodFrames.
  JackServerProcess(std::string name, const std::vector<std::string>& options, int nPeriodFrames,
                    const std::string& logFile)
      : m_name(std::move(name)) {
    std::vector<std::string> args{"jackd"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-n", m_name, "-d", "dummy", "-r", "48000", "-p", std::to_string(nPeriodFrames)});
    m_pid = StartProgram(args, logFile);
    m_bReady = m_pid > 0 && WaitUntilAnswering(std::chrono::seconds(10));
  }

  // Stops the server and forgets it where it did not end cleanly (see below).
  ~JackServerProcess();

  bool IsReady() const { return m_bReady; }
  bool m_bForgetWhenDestroyed = true;
  pid_t GetPid() const { return m_pid; }
  const std::string& GetName() const { return m_name; }

  // Sends the signal and waits for the server to end, sending SIGKILL after 3 s (a server
  // whose client was killed can take longer to give it up); true when it ended without that.
  bool Stop(int nSignal) {
    if (m_pid <= 0)
      return true;
    kill(m_pid, nSignal);
    for (int i = 0; i < 300; ++i) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    return false;
  }

private:
  bool WaitUntilAnswering(std::chrono::seconds limit) {
    // The library complains on stderr about every try before the server is up.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    const auto tGiveUp = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < tGiveUp) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
      }
      jack_status_t status;
      if (jack_client_t* pClient = jack_client_open("server_probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                                    &status, m_name.c_str())) {
        jack_client_close(pClient);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string m_name;
  pid_t m_pid = -1;
  bool m_bReady = false;
};

// Whether JACK's machine-wide registry of servers holds an entry of this name.
inline bool IsJackServerRegistered(const std::string& name) {
  std::ifstream registry("/dev/shm/jack-shm-registry", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(registry)), std::istreambuf_iterator<char>());
  return bytes.find(":" + name + ":") != std::string::npos;
}

// A server that does not end cleanly (killed, or crashing on its way out after a client of
// it was killed) leaves its entry in that registry, which has room for only eight servers,
// and semaphore files in /dev/shm. A server of the same name started and stopped cleanly
// takes the entry back and gives it up; the files named after the server go as well.
inline void ForgetKilledJackServer(const std::string& name, const std::string& logFile) {
  for (int nTry = 0; nTry < 3 && IsJackServerRegistered(name); ++nTry) {
    JackServerProcess reclaim(name, {"--no-realtime"}, 64, logFile);
    reclaim.m_bForgetWhenDestroyed = false;  // this loop looks after it
    reclaim.Stop(SIGTERM);
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with("jack_sem.") && file.find("_" + name + "_") != std::string::npos)
      std::filesystem::remove(entry.path(), error);
  }
}

inline JackServerProcess::~JackServerProcess() {
  Stop(SIGTERM);
  if (m_bForgetWhenDestroyed)
    ForgetKilledJackServer(m_name, "/dev/null");
}

// Names the server that JACK clients of this process and of its children talk to, for the
// life of the object.
class ScopedJackServerName {
public:
  explicit ScopedJackServerName(const std::string& name) {
    if (const char* pszOld = std::getenv("JACK_DEFAULT_SERVER"))
      m_old = pszOld;
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  }
  ~ScopedJackServerName() {
    if (m_old)
      setenv("JACK_DEFAULT_SERVER", m_old->c_str(), 1);
    else
      unsetenv("JACK_DEFAULT_SERVER");
  }

private:
  std::optional<std::string> m_old;
};
