// Windows of Wine programs on an X server of their own (Xvfb): starting the server, finding a
// window by its title, and the processes the tests start and end by their process ids.
#pragma once

#include "program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

// A process started here, ended by its process id when the test is done with it.
class ChildProcess {
public:
  explicit ChildProcess(pid_t pid) : m_pid(pid) {}
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  pid_t Pid() const { return m_pid; }
  // Reaps the process once it has ended, keeping how it ended.
  bool IsRunning() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
    m_end = WIFEXITED(status) ? "it exited with status " + std::to_string(WEXITSTATUS(status))
                              : "it was ended by signal " + std::to_string(WTERMSIG(status));
    m_pid = -1;
    return false;
  }
  // How the process ended, once IsRunning has seen it end; empty before.
  const std::string& DescribeEnd() const { return m_end; }
  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

private:
  pid_t m_pid;
  std::string m_end;
};

// Xvfb on a display number it picks itself, its files in work; the display's name, or empty.
inline std::string StartXvfb(const std::filesystem::path& work, std::unique_ptr<ChildProcess>& xvfb) {
  const std::filesystem::path displayFile = work / "display";
  std::filesystem::remove(displayFile);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 3, displayFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (work / "xvfb.log").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  xvfb = std::make_unique<ChildProcess>(
      SpawnProgram({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, actions));
  for (int i = 0; i < 100 && ReadText(displayFile).find('\n') == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string number = ReadText(displayFile);
  const size_t nEnd = number.find('\n');
  if (nEnd == std::string::npos) return {};
  number.resize(nEnd);
  return number.insert(0, 1, ':');
}

// Whether the X server has a viewable window whose title holds title (xwininfo's answers in
// work).
inline bool HasViewableWindow(const std::filesystem::path& work, const std::string& title) {
  const std::filesystem::path tree = work / "tree.txt";
  if (RunProgram({"xwininfo", "-root", "-tree"}, tree) != 0) return false;
  const std::string text = ReadText(tree);
  for (size_t nAt = text.find(title); nAt != std::string::npos; nAt = text.find(title, nAt + 1)) {
    const size_t nLineStart = text.rfind('\n', nAt) + 1;
    const std::string id = text.substr(text.find_first_not_of(' ', nLineStart), 10);
    const std::filesystem::path info = work / "info.txt";
    if (RunProgram({"xwininfo", "-id", id.substr(0, id.find(' '))}, info) == 0 &&
        ReadText(info).find("Map State: IsViewable") != std::string::npos)
      return true;
  }
  return false;
}

// Waits up to a minute for program's viewable window titled title, while the program runs.
inline bool WaitForWindow(const std::filesystem::path& work, ChildProcess& program, const std::string& title) {
  bool bShown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!bShown && program.IsRunning() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    bShown = HasViewableWindow(work, title);
  }
  return bShown;
}
