// A PipeWire of one test's own, the JACK server most Linux desktops run: a session bus,
// PipeWire and its session manager wireplumber, all in a runtime folder of their own and
// stopped by their process ids when the object goes (also when a test fails half way), so
// that they never meet the user's. While a ScopedPipeWireClients lives, the child processes
// started meanwhile talk to it, JACK programs through PipeWire's own libjack, as `pw-jack`
// would run them.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program_process.h"

// The folder where tools/test_pipewire.sh unpacked PipeWire's libjack and wireplumber (which
// are not installed: their packages would enable PipeWire's user services), fetched and
// unpacked first when the cache does not hold it; empty when that fails.
inline std::filesystem::path UnpackedPipeWireRoot() {
  static const std::filesystem::path root = [] {
    const std::string command = std::string("bash -c '. \"$0\" && ensure_test_pipewire' ") + TEST_PIPEWIRE_SCRIPT;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
      return std::filesystem::path();
    std::string folder;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
      folder += buffer;
    if (pclose(pipe) != 0)
      return std::filesystem::path();
    while (!folder.empty() && folder.back() == '\n')
      folder.pop_back();
    return std::filesystem::path(folder);
  }();
  return root;
}

// Where Debian's pipewire-jack puts PipeWire's libjack, which stands in for jackd's.
inline std::string PipeWireJackLibraryDir() {
  return (UnpackedPipeWireRoot() / "usr/lib/x86_64-linux-gnu/pipewire-0.3/jack").string();
}

// Sets environment variables (nothing: unsets it) for the life of the object.
class ScopedEnvironment {
public:
  explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* pszOld = std::getenv(name.c_str());
      m_old[name] = pszOld ? std::optional<std::string>(pszOld) : std::nullopt;
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : m_old) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
  std::map<std::string, std::optional<std::string>> m_old;
};

class PipeWireProcess {
public:
  // dir: a new folder of the test's own for the sockets, the settings and the logs.
  explicit PipeWireProcess(std::filesystem::path dir) : m_dir(std::move(dir)) {
    std::error_code error;
    std::filesystem::create_directories(m_dir / "config", error);
    std::filesystem::create_directories(m_dir / "state", error);
    std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all, error);
    const ScopedEnvironment env(GetEnvironment(false));
    m_busPid = StartProgram({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + GetBusAddress()},
                            m_dir / "dbus.log");
    m_bReady = m_busPid > 0 && WaitFor([&] { return std::filesystem::exists(m_dir / "bus"); }) &&
               (m_pipeWirePid = StartProgram({"pipewire"}, m_dir / "pipewire.log")) > 0 &&
               WaitFor([&] { return std::filesystem::exists(m_dir / "pipewire-0"); }) &&
               (m_sessionPid = StartSessionManager()) > 0 &&
               WaitFor([&] { return IsSessionManagerUp(); });
  }

  ~PipeWireProcess() {
    StopProcess(m_sessionPid, SIGTERM);
    StopProcess(m_pipeWirePid, SIGTERM);
    StopProcess(m_busPid, SIGTERM);
  }

  PipeWireProcess(const PipeWireProcess&) = delete;
  PipeWireProcess& operator=(const PipeWireProcess&) = delete;

  bool IsReady() const { return m_bReady; }
  pid_t GetPid() const { return m_pipeWirePid; }

  // Sends the signal to PipeWire itself and waits for it to end (SIGKILL after 3 s).
  void Stop(int nSignal) { StopProcess(m_pipeWirePid, nSignal); }

  // What the programs started under ScopedPipeWireClients see; bJackClients adds PipeWire's
  // libjack, and takes away the name of the jackd server that ./test runs for other tests
  // (PipeWire's libjack would look for a PipeWire of that name).
  std::map<std::string, std::optional<std::string>> GetEnvironment(bool bJackClients) const {
    std::map<std::string, std::optional<std::string>> env{
        {"XDG_RUNTIME_DIR", m_dir.string()},          {"PIPEWIRE_RUNTIME_DIR", m_dir.string()},
        {"XDG_CONFIG_HOME", (m_dir / "config").string()}, {"XDG_STATE_HOME", (m_dir / "state").string()},
        {"DBUS_SESSION_BUS_ADDRESS", GetBusAddress()},  {"PIPEWIRE_REMOTE", std::nullopt}};
    if (bJackClients) {
      env["LD_LIBRARY_PATH"] = PipeWireJackLibraryDir();
      env["JACK_DEFAULT_SERVER"] = std::nullopt;
    }
    return env;
  }

  // Runs one of PipeWire's own tools (pw-metadata, pw-link) against it; its exit status.
  int RunTool(const std::vector<std::string>& args) const {
    const ScopedEnvironment env(GetEnvironment(false));
    return RunProgram(args, m_dir / "tool.log");
  }

  std::string ReadLogs() const {
    return "pipewire:\n" + ReadText(m_dir / "pipewire.log") + "wireplumber:\n" + ReadText(m_dir / "wireplumber.log");
  }

private:
  std::string GetBusAddress() const { return "unix:path=" + (m_dir / "bus").string(); }

  // The unpacked wireplumber, with its settings and scripts from beside it (its modules come
  // with its installed library).
  pid_t StartSessionManager() const {
    const std::filesystem::path root = UnpackedPipeWireRoot();
    if (root.empty())
      return -1;
    const std::string data = (root / "usr/share/wireplumber").string();
    const ScopedEnvironment env({{"WIREPLUMBER_CONFIG_DIR", data}, {"WIREPLUMBER_DATA_DIR", data}});
    return StartProgram({(root / "usr/bin/wireplumber").string()}, m_dir / "wireplumber.log");
  }

  // wireplumber makes the metadata "default" once it runs.
  bool IsSessionManagerUp() const {
    if (RunTool({"pw-metadata", "-n", "default"}) != 0)
      return false;
    return ReadText(m_dir / "tool.log").find("Found \"default\"") != std::string::npos;
  }

  template <typename Condition>
  bool WaitFor(Condition condition) const {
    const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < tGiveUp) {
      if (condition())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static void StopProcess(pid_t& pid, int nSignal) {
    if (pid <= 0)
      return;
    kill(pid, nSignal);
    for (int i = 0; i < 300; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

  std::filesystem::path m_dir;
  pid_t m_busPid = -1;
  pid_t m_pipeWirePid = -1;
  pid_t m_sessionPid = -1;
  bool m_bReady = false;
};

// The child processes started while this lives are JACK clients of the given PipeWire.
class ScopedPipeWireClients {
public:
  explicit ScopedPipeWireClients(const PipeWireProcess& pipeWire) : m_env(pipeWire.GetEnvironment(true)) {}

private:
  ScopedEnvironment m_env;
};
