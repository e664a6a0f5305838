// A program that receives on a raw MIDI device of the kernel test machine (tools/kernel-vm) and
// writes what it receives into a file: amidi (alsa-utils), a receiver none of us wrote, or our
// own midi_raw_receive. Used by the ALSA backend's kernel tests and by the Windows build's
// tests under Wine in the same machine.
#pragma once

#include "program_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// How long a receiver may take to open its device.
inline constexpr std::chrono::seconds RECEIVER_OPEN_LIMIT{20};

// The /proc file of the card of a raw MIDI device ("hw:ID,0"), which names who has it open.
inline std::string RawMidiProcFile(const std::string& device) {
  const size_t nColon = device.find(':');
  const size_t nComma = device.find(',');
  if (nColon == std::string::npos || nComma == std::string::npos)
    return std::string();
  return "/proc/asound/" + device.substr(nColon + 1, nComma - nColon - 1) + "/midi0";
}

// Whether the /proc file of a raw MIDI device says that this process has it open.
inline bool IsOpenedBy(const std::string& procFile, pid_t pid) {
  const std::string text = ReadText(procFile);
  for (size_t nAt = text.find("Owner PID"); nAt != std::string::npos; nAt = text.find("Owner PID", nAt + 1)) {
    const size_t nColon = text.find(':', nAt);
    if (nColon != std::string::npos && std::atoi(text.c_str() + nColon + 1) == pid)
      return true;
  }
  return false;
}

// A receiving program, writing what it receives into a file, from the moment it has the
// device open (isReady) to the moment nothing more has come for a while.
class ReceiverProcess {
public:
  ReceiverProcess(const std::vector<std::string>& args, std::filesystem::path file,
                  const std::filesystem::path& log, const std::function<bool(pid_t)>& isReady)
      : m_file(std::move(file)) {
    m_pid = StartProgram(args, log);
    m_bReady = m_pid > 0 && WaitFor([&] { return isReady(m_pid) || HasEnded(); }, RECEIVER_OPEN_LIMIT) &&
               !HasEnded();
  }
  ~ReceiverProcess() { End(); }
  ReceiverProcess(const ReceiverProcess&) = delete;
  ReceiverProcess& operator=(const ReceiverProcess&) = delete;

  bool IsReady() const { return m_bReady; }
  uintmax_t ReceivedSize() const {
    std::error_code error;
    const uintmax_t nSize = std::filesystem::file_size(m_file, error);
    return error ? 0 : nSize;
  }

  // Ends the receiver once its file has not grown for the quiet time (or it has ended by
  // itself, as amidi does when its device goes away) and returns the file.
  std::filesystem::path Stop(std::chrono::steady_clock::duration quietTime) {
    uintmax_t nLastSize = ReceivedSize();
    std::chrono::steady_clock::time_point tLastGrowth = std::chrono::steady_clock::now();
    while (!HasEnded() && std::chrono::steady_clock::now() - tLastGrowth < quietTime) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (const uintmax_t nSize = ReceivedSize(); nSize != nLastSize) {
        nLastSize = nSize;
        tLastGrowth = std::chrono::steady_clock::now();
      }
    }
    End();
    return m_file;
  }

private:
  bool HasEnded() {
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid)
      m_pid = -1;
    return m_pid <= 0;
  }
  void End() {
    if (m_pid <= 0)
      return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

  const std::filesystem::path m_file;
  pid_t m_pid = -1;
  bool m_bReady = false;
};

// amidi -r on a raw MIDI device ("hw:ID,0"), which writes the bytes as they come; its own
// messages go to FILE.log.
inline std::unique_ptr<ReceiverProcess> StartAmidi(const std::string& device, const std::filesystem::path& file) {
  const std::string proc = RawMidiProcFile(device);
  return std::make_unique<ReceiverProcess>(std::vector<std::string>{"amidi", "-p", device, "-r", file.string()},
                                           file, file.string() + ".log",
                                           [proc](pid_t pid) { return IsOpenedBy(proc, pid); });
}
