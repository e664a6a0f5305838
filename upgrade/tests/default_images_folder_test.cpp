// The images folder used when none is named: "images" beside the program first, then the
// installed one, over real folders in a temporary folder.
#include "app/default_images_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

enum class Entry { NONE, FOLDER, FILE };

struct ImagesFolderCase {
  const char* name;
  Entry besideProgram;  // what bin/images is
  Entry installed;      // what share/images is
  const char* chosen;   // relative to the temporary folder
};

class ImagesFolder : public testing::TestWithParam<ImagesFolderCase> {
protected:
  void SetUp() override {
    m_dir = fs::path(testing::TempDir()) / ("images_folder_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "bin");
    fs::create_directories(m_dir / "share");
  }
  void TearDown() override { fs::remove_all(m_dir); }

  void Make(const fs::path& path, Entry entry) {
    if (entry == Entry::FOLDER)
      fs::create_directory(path);
    else if (entry == Entry::FILE)
      std::ofstream(path) << "not a folder\n";
  }

  fs::path m_dir;
};

TEST_P(ImagesFolder, BesideTheProgramFirstThenTheInstalledOne) {
  const ImagesFolderCase& c = GetParam();
  Make(m_dir / "bin" / "images", c.besideProgram);
  Make(m_dir / "share" / "images", c.installed);
  EXPECT_EQ(ChooseImagesFolder(m_dir / "bin", m_dir / "share" / "images"), m_dir / c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ImagesFolder,
    testing::Values(ImagesFolderCase{"Both", Entry::FOLDER, Entry::FOLDER, "bin/images"},
                    ImagesFolderCase{"OnlyBesideTheProgram", Entry::FOLDER, Entry::NONE, "bin/images"},
                    ImagesFolderCase{"OnlyInstalled", Entry::NONE, Entry::FOLDER, "share/images"},
                    ImagesFolderCase{"FileBesideTheProgram", Entry::FILE, Entry::FOLDER, "share/images"},
                    ImagesFolderCase{"NeitherTellsOfTheFirstPlace", Entry::NONE, Entry::NONE, "bin/images"},
                    ImagesFolderCase{"InstalledIsAFile", Entry::NONE, Entry::FILE, "bin/images"}),
    [](const testing::TestParamInfo<ImagesFolderCase>& info) { return std::string(info.param.name); });

}  // namespace
