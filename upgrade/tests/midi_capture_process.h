// midi_capture run as a child process for the length of one end-to-end test: it records every
// MIDI event that reaches its JACK input "capture:in", stamped with its frame time or, with
// bMicroseconds, with the monotonic clock (a dummy server without real-time rights stops
// counting frames while it misses cycles, so arrival times need the clock). Extra options
// (--stall) make it a deliberately slow client.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

inline constexpr const char* CAPTURE_CLIENT = "capture";
inline const std::string CAPTURE_OUTPUT_NAME = "JACK (jackd): capture:in";
inline const std::string PIPEWIRE_CAPTURE_OUTPUT_NAME = "JACK (PipeWire): capture:in";

// The device number that `upgrade --list-ports` printed for the output of this name, or -1.
inline int64_t FindOutputInList(const std::string& list, const std::string& outputName) {
  std::istringstream lines(list);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int64_t nDevice = -1;
    std::string name;
    if (fields >> nDevice && std::getline(fields >> std::ws, name) && name == outputName)
      return nDevice;
  }
  return -1;
}

struct CapturedEvent {
  uint64_t nTime;  // frame time, or microseconds of the monotonic clock
  std::vector<uint8_t> bytes;
};

class CaptureProcess {
public:
  CaptureProcess(std::string file, bool bMicroseconds, const std::vector<std::string>& options = {})
      : m_file(std::move(file)) {
    int fds[2];
    if (pipe(fds) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<const char*> argv{MIDI_CAPTURE_PATH};
    if (bMicroseconds)
      argv.push_back("--usecs");
    for (const std::string& option : options)
      argv.push_back(option.c_str());
    argv.insert(argv.end(), {CAPTURE_CLIENT, m_file.c_str(), nullptr});
    if (posix_spawn(&m_pid, MIDI_CAPTURE_PATH, &actions, nullptr, const_cast<char**>(argv.data()), environ) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // The child says "ready" once its port takes events; it exits (closing the pipe) on failure.
    FILE* pOut = fdopen(fds[0], "r");
    char line[32] = {};
    m_bReady = m_pid > 0 && pOut && std::fgets(line, sizeof line, pOut) && std::string(line) == "ready\n";
    if (pOut)
      std::fclose(pOut);
  }

  ~CaptureProcess() {
    if (m_pid > 0)
      Stop();
    std::remove(m_file.c_str());
  }

  bool IsReady() const { return m_bReady; }
  pid_t GetPid() const { return m_pid; }

  // Ends the capture and returns every event it recorded; a "LOST" line fails the test. A
  // capture whose server was stopped under it (bServerGone) exits with status 1 after
  // writing its record; any other ends with 0.
  std::vector<CapturedEvent> Stop(bool bServerGone = false) {
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (bServerGone ? 1 : 0))
        << "midi_capture did not end as expected";
    return ReadRecord();
  }

  // Kills the capture as a crash would: its record stays incomplete.
  void Kill() {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

  // When the capture's process callback started each of its deliberate sleeps, in
  // microseconds of std::chrono::steady_clock; filled by Stop.
  const std::vector<uint64_t>& GetStalls() const { return m_stalls; }

private:
  std::vector<CapturedEvent> ReadRecord() {
    std::vector<CapturedEvent> events;
    std::ifstream file(m_file);
    std::string line;
    while (std::getline(file, line)) {
      EXPECT_NE(line, "LOST") << "midi_capture could not keep up; the record is incomplete";
      if (line.starts_with("STALL ")) {
        m_stalls.push_back(std::stoull(line.substr(6)));
        continue;
      }
      std::istringstream fields(line);
      CapturedEvent event;
      fields >> event.nTime;
      unsigned nByte;
      while (fields >> std::hex >> nByte)
        event.bytes.push_back(static_cast<uint8_t>(nByte));
      events.push_back(std::move(event));
    }
    return events;
  }

  std::string m_file;
  std::vector<uint64_t> m_stalls;
  pid_t m_pid = -1;
  bool m_bReady = false;
};
