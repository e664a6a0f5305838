// OpenRegularFile on what a user may name as input: only a regular file opens, and nothing
// else makes it wait.
#include "regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(OpenRegularFileTest, OpensOnlyRegularFilesAndSaysWhyNot) {
  const fs::path folder = fs::temp_directory_path() / ("regular_file_test-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "card.bin") << "x";
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

  struct Case {
    std::string path;
    bool opens;
    bool missing;
    std::string reason;
    int number;  // the system's error number, 0 where the system has none for the refusal
  };
  const std::vector<Case> cases = {
      {(folder / "card.bin").string(), true, false, "", 0},
      {(folder / "pipe").string(), false, false, "a named pipe, not a file", 0},
      {"/dev/null", false, false, "not a regular file", 0},
      {folder.string(), false, false, std::strerror(EISDIR), EISDIR},
      {(folder / "none.bin").string(), false, true, std::strerror(ENOENT), ENOENT},
      {(folder / "card.bin" / "x").string(), false, true, std::strerror(ENOTDIR), ENOTDIR},
  };
  for (const Case& c : cases) {
    const toolkit::RegularFile opened = toolkit::OpenRegularFile(c.path);
    EXPECT_EQ(opened.file != nullptr, c.opens) << c.path;
    EXPECT_EQ(opened.missing, c.missing) << c.path;
    EXPECT_EQ(opened.reason, c.reason) << c.path;
    EXPECT_EQ(opened.number, c.number) << c.path;
  }
  fs::remove_all(folder);
}

}  // namespace
