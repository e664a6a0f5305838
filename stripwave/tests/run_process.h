// Runs a program as a child process in a given folder and collects what it prints.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace stripwave::testing {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string output;
};

// Something the child does to itself before the program starts (a resource limit, say).
using ChildSetup = std::function<void()>;

namespace detail {

// Forks and starts program in folder with standard output to stdout_fd and standard error to
// stderr_fd (-1: inherited); gives the child's process id. The descriptors given should be
// close-on-exec, so that the program holds only its standard copies of them.
inline pid_t Spawn(const std::filesystem::path& folder, const std::string& program,
                   const std::vector<std::string>& args, int stdout_fd, int stderr_fd,
                   const ChildSetup& in_child) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (dup2(stdout_fd, STDOUT_FILENO) < 0) _exit(127);
  if (stderr_fd >= 0 && dup2(stderr_fd, STDERR_FILENO) < 0) _exit(127);
  if (chdir(folder.c_str()) != 0) _exit(127);
  if (in_child) in_child();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

inline int WaitForExit(pid_t pid) {
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

inline bool ReadSome(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace detail

// Runs program with standard output to stdout_file, or to the pipe that the result's output
// is collected from when stdout_file is empty; with a file, the pipe collects standard error.
inline ProcessResult RunProcessInto(const std::filesystem::path& folder, const std::string& program,
                                    const std::vector<std::string>& args, const std::string& stdout_file,
                                    const ChildSetup& in_child = {}) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  int file_fd = -1;
  if (!stdout_file.empty()) {
    file_fd = open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file_fd < 0) return {};
  }
  const pid_t pid = file_fd < 0 ? detail::Spawn(folder, program, args, pipe_fds[1], -1, in_child)
                                : detail::Spawn(folder, program, args, file_fd, pipe_fds[1], in_child);
  if (file_fd >= 0) close(file_fd);
  close(pipe_fds[1]);
  ProcessResult result;
  while (detail::ReadSome(pipe_fds[0], result.output)) {
  }
  close(pipe_fds[0]);
  result.status = detail::WaitForExit(pid);
  return result;
}

inline ProcessResult RunProcess(const std::filesystem::path& folder, const std::string& program,
                                const std::vector<std::string>& args, const ChildSetup& in_child = {}) {
  return RunProcessInto(folder, program, args, "", in_child);
}

// A program running as a child process whose standard output is read as it comes, so that a
// test can act in the middle of a run. The pipe holds one page only: a child that prints
// more than that waits for the test to read, so it cannot run far ahead of the test.
class RunningProcess {
 public:
  RunningProcess(const std::filesystem::path& folder, const std::string& program,
                 const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    fcntl(pipe_fds[0], F_SETPIPE_SZ, 4096);
    pid_ = detail::Spawn(folder, program, args, pipe_fds[1], -1, {});
    close(pipe_fds[1]);
    read_fd_ = pipe_fds[0];
  }
  ~RunningProcess() { Finish(); }
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  // Reads until text has been printed; false when the output ended without it.
  bool WaitFor(const std::string& text) {
    while (output_.find(text) == std::string::npos) {
      if (!detail::ReadSome(read_fd_, output_)) return false;
    }
    return true;
  }

  void Signal(int number) { kill(pid_, number); }

  // Reads the rest of the output and waits for the child to end.
  ProcessResult Finish() {
    if (pid_ > 0) {
      while (detail::ReadSome(read_fd_, output_)) {
      }
      close(read_fd_);
      status_ = detail::WaitForExit(pid_);
      pid_ = -1;
    }
    return {status_, output_};
  }

 private:
  pid_t pid_ = -1;
  int read_fd_ = -1;
  int status_ = -1;
  std::string output_;
};

// Lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace stripwave::testing
