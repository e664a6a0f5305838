// The programs that upgrade's end-to-end tests and benchmarks run (upgrade itself, midi
// tools) as child processes with their output in files, and processes that keep the machine
// busy while a benchmark measures.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The value of an environment variable, or empty.
inline std::string GetEnv(const char* pszName) {
  const char* pszValue = std::getenv(pszName);
  return pszValue ? pszValue : "";
}

// Polls the condition every 20 ms until it holds (true) or the limit has passed (false).
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::steady_clock::duration limit) {
  const std::chrono::steady_clock::time_point tGiveUp = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > tGiveUp)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The device number of the first line of `upgrade --list-ports` whose output name starts with
// this prefix ("ALSA: client", "WinMM: device"), or nothing.
inline std::optional<uint32_t> FindOutputStartingWith(const std::string& list, const std::string& prefix) {
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    uint32_t nDevice = 0;
    std::string name;
    if (fields >> nDevice && std::getline(fields >> std::ws, name) && name.starts_with(prefix))
      return nDevice;
  }
  return std::nullopt;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Starts args[0] (looked up on PATH when it names no folder) with the file actions given,
// which it then destroys; the child's process id, or -1.
inline pid_t SpawnProgram(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions) {
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Starts args[0] as SpawnProgram does, with standard output into outFile and standard error
// into errFile, or into outFile too when errFile is empty; the child's process id, or -1.
inline pid_t StartProgram(const std::vector<std::string>& args, const std::filesystem::path& outFile,
                          const std::filesystem::path& errFile = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (errFile.empty())
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  return SpawnProgram(args, actions);
}

// Runs a program to its end as StartProgram starts it; its exit status, or -1 when it could
// not start or did not exit by itself.
inline int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& outFile,
                      const std::filesystem::path& errFile = {}) {
  const pid_t pid = StartProgram(args, outFile, errFile);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

struct ProgramExit {
  int nStatus;  // the exit status, or -1 when it did not exit by itself
  std::chrono::steady_clock::time_point tAt;
};

// Waits for a child started by StartProgram, noting when it ended to within a few
// milliseconds; kills one still running at tGiveUp.
inline ProgramExit WaitForExit(pid_t pid, std::chrono::steady_clock::time_point tGiveUp) {
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::chrono::steady_clock::now()};
    if (std::chrono::steady_clock::now() > tGiveUp) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return {-1, std::chrono::steady_clock::now()};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

inline double MillisBetween(std::chrono::steady_clock::time_point tFrom, std::chrono::steady_clock::time_point tTo) {
  return std::chrono::duration<double, std::milli>(tTo - tFrom).count();
}

// Processes that do nothing but spin, at normal priority, for as long as the object lives:
// a compile or a browser keeping every processor busy.
class Spinners {
public:
  explicit Spinners(unsigned nCount) {
    for (unsigned i = 0; i < nCount; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        volatile unsigned long nTurns = 0;
        for (;;)
          nTurns = nTurns + 1;
      }
      if (pid > 0)
        m_pids.push_back(pid);
    }
  }
  ~Spinners() {
    for (pid_t pid : m_pids)
      kill(pid, SIGKILL);
    for (pid_t pid : m_pids)
      waitpid(pid, nullptr, 0);
  }
  Spinners(const Spinners&) = delete;
  Spinners& operator=(const Spinners&) = delete;
  size_t Count() const { return m_pids.size(); }

private:
  std::vector<pid_t> m_pids;
};
