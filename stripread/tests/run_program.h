// Runs the built stripread as a child process in a folder, as a user would, and collects
// its exit status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace stripread::testing {

struct ProgramResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Where the child's output goes and what it may write.
struct Surroundings {
  std::string stdout_path;  // a file in the folder by default, or e.g. /dev/full
  int stderr_descriptor = -1;  // a file in the folder by default, or this descriptor (a pipe)
  rlim_t file_size_limit = RLIM_INFINITY;  // past it a write fails as on a full disk
};

inline Surroundings StdoutTo(const std::string& path) {
  Surroundings surroundings;
  surroundings.stdout_path = path;
  return surroundings;
}

inline Surroundings StderrTo(int descriptor) {
  Surroundings surroundings;
  surroundings.stderr_descriptor = descriptor;
  return surroundings;
}

inline Surroundings FileSizeLimit(rlim_t bytes) {
  Surroundings surroundings;
  surroundings.file_size_limit = bytes;
  return surroundings;
}

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts stripread in folder; FinishProgram collects it.
inline pid_t StartProgram(const std::filesystem::path& folder, const std::vector<std::string>& args,
                          const Surroundings& surroundings = {}) {
  const std::filesystem::path out_file = folder / ".stdout", err_file = folder / ".stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const std::string& stdout_path = surroundings.stdout_path;
    const int out = open(stdout_path.empty() ? out_file.c_str() : stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = surroundings.stderr_descriptor >= 0 ? surroundings.stderr_descriptor
                                                        : open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (surroundings.file_size_limit != RLIM_INFINITY) {
      // A write past the limit then fails with EFBIG instead of killing the program.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{surroundings.file_size_limit, surroundings.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    std::vector<char*> argv{const_cast<char*>(STRIPREAD_EXE)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(STRIPREAD_EXE, argv.data());
    _exit(127);
  }
  return pid;
}

inline ProgramResult FinishProgram(const std::filesystem::path& folder, pid_t pid, const Surroundings& surroundings = {}) {
  const std::filesystem::path out_file = folder / ".stdout", err_file = folder / ".stderr";
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  ProgramResult result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  if (surroundings.stdout_path.empty()) result.out = ReadText(out_file);
  if (surroundings.stderr_descriptor < 0) result.err = ReadText(err_file);
  std::filesystem::remove(out_file);
  std::filesystem::remove(err_file);
  return result;
}

inline ProgramResult RunProgram(const std::filesystem::path& folder, const std::vector<std::string>& args,
                                const Surroundings& surroundings = {}) {
  return FinishProgram(folder, StartProgram(folder, args, surroundings), surroundings);
}

}  // namespace stripread::testing
