// WholeFile against the real file system: what is under the target's name after a write that
// succeeds, fails part-way or is abandoned.
#include "whole_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("whole_file_test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string PathOf(const std::string& leaf) const { return (folder_ / leaf).string(); }

  static Bytes Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static void Put(const std::string& name, const Bytes& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  // The names in the folder: a temporary file left behind shows up here.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

TEST_F(WholeFileTest, CreatesAndReplacesWithExactlyTheBytes) {
  const std::string target = PathOf("card.bin");
  ASSERT_FALSE(toolkit::WriteWholeFile(target, Bytes{1, 2, 3}));
  EXPECT_EQ(Read(target), (Bytes{1, 2, 3}));
  ASSERT_FALSE(toolkit::WriteWholeFile(target, Bytes{9}));
  EXPECT_EQ(Read(target), (Bytes{9}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"card.bin"});
}

TEST_F(WholeFileTest, NothingChangesUntilCommit) {
  const std::string target = PathOf("song.wav");
  Put(target, Bytes{7, 7});
  {
    toolkit::WholeFile file;
    ASSERT_FALSE(file.Create(target));
    ASSERT_FALSE(file.Write(Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Read(target), (Bytes{7, 7}));
  }  // abandoned, as a run stopped part-way abandons it
  EXPECT_EQ(Read(target), (Bytes{7, 7}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"song.wav"});
}

// A write that fails part-way (here the file size limit, as a full disk would) keeps the
// earlier file and leaves no temporary file.
TEST_F(WholeFileTest, AFailedWriteKeepsTheEarlierFile) {
  const std::string target = PathOf("song.wav");
  Put(target, Bytes(100, 5));
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  std::optional<toolkit::WriteFault> fault;
  {
    toolkit::WholeFile file;
    fault = file.Create(target);
    if (!fault) fault = file.Write(Bytes(10000, 1));
  }
  setrlimit(RLIMIT_FSIZE, &old_limit);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->number, EFBIG);
  EXPECT_EQ(fault->action, "writing");
  EXPECT_EQ(Read(target), Bytes(100, 5));
  EXPECT_EQ(Entries(), std::vector<std::string>{"song.wav"});
}

TEST_F(WholeFileTest, KeepsTheReplacedFilesPermissionsAndSymbolicLinks) {
  const std::string real = PathOf("real.bin");
  Put(real, Bytes{1});
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real.bin", PathOf("link.bin"));
  ASSERT_FALSE(toolkit::WriteWholeFile(PathOf("link.bin"), Bytes{2, 2}));
  EXPECT_TRUE(fs::is_symlink(PathOf("link.bin")));
  EXPECT_EQ(Read(real), (Bytes{2, 2}));
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(WholeFileTest, NamesTheTrueReasonWhenTheTargetCannotBeMade) {
  struct Case {
    std::string target;
    int number;
    std::string action;
  };
  const std::vector<Case> cases = {
      {PathOf(std::string(300, 'n') + ".bin"), ENAMETOOLONG, "renaming"},
      {PathOf("missing/card.bin"), ENOENT, "creating"},
  };
  for (const Case& c : cases) {
    const auto fault = toolkit::WriteWholeFile(c.target, Bytes{1});
    ASSERT_TRUE(fault) << c.target;
    EXPECT_EQ(fault->number, c.number) << c.target;
    EXPECT_EQ(fault->action, c.action) << c.target;
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(WholeFileTest, WritesStraightIntoADeviceInsteadOfReplacingIt) {
  ASSERT_FALSE(toolkit::WriteWholeFile("/dev/null", Bytes{1, 2}));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  const auto fault = toolkit::WriteWholeFile("/dev/full", Bytes{1});
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->number, ENOSPC);
}

}  // namespace
