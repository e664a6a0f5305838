// upgrade's Windows platform layers, built for Windows and run under Wine: the files of an
// images folder opened by their CP932 names through the wide-character calls, the program's
// folder from the system, the language from the system's default language, and the WinMM
// MIDI output on a system without MIDI outputs.
#include <windows.h>
#include <mmsystem.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/default_images_folder.h"
#include "midi/midi_out.h"
#include "model/images_folder.h"
#include "model/message_catalogue.h"
#include "model/windows_text.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own with files under Japanese names, among them "表" (CP932 95 5C,
// whose second byte is a backslash).
class ImagesFolderTest : public testing::Test {
protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    m_folder = fs::path(temp) / (L"images-" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder / L"下位");
    std::ofstream(m_folder / L"画像.bmp", std::ios::binary) << "BM picture";
    std::ofstream(m_folder / L"表.bmp", std::ios::binary) << "BM table";
    std::ofstream(m_folder / L"下位" / L"表.bmp", std::ios::binary) << "BM below";
  }
  void TearDown() override { fs::remove_all(m_folder); }

  std::string Folder() const { return WideToUtf8(m_folder.wstring()); }

  static std::string ReadAll(const OpenedFile& file) {
    std::string bytes(64, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.file.get()));
    return bytes;
  }

  fs::path m_folder;
};

TEST_F(ImagesFolderTest, OpensFilesByTheirCp932Names) {
  const struct {
    const char* cp932Name;
    const char* content;
  } cases[] = {
      {"\x89\xE6\x91\x9C.bmp", "BM picture"},                // 画像.bmp
      {"\x95\x5C.bmp", "BM table"},                          // 表.bmp: the 5C is no separator
      {"\x89\xBA\x88\xCA\\\x95\x5C.bmp", "BM below"},        // 下位\表.bmp
      {"\x89\xE6\x91\x9C.BMP", "BM picture"},                // the system ignores case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const OpenedFile file = OpenImagesFile(Folder(), c.cp932Name);
    ASSERT_EQ(file.status, OpenStatus::OPENED) << file.path << ": " << file.reason;
    EXPECT_EQ(ReadAll(file), c.content);
  }
}

TEST_F(ImagesFolderTest, SaysWhyAFileIsNotOpened) {
  const struct {
    const char* cp932Name;
    OpenStatus status;
    const char* reason;
  } cases[] = {
      {"missing.bmp", OpenStatus::NOT_FOUND, "No such file or directory"},
      {"\x89\xBA\x8D\x80\\missing.bmp", OpenStatus::NOT_FOUND, "No such file or directory"},  // 下項: no folder
      {"\x89\xBA\x88\xCA", OpenStatus::OPEN_FAILED, "Is a directory"},                       // 下位
      {"NUL", OpenStatus::OPEN_FAILED, "not a regular file"},                               // a device
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp932Name);
    const OpenedFile file = OpenImagesFile(Folder(), c.cp932Name);
    EXPECT_EQ(file.status, c.status);
    EXPECT_EQ(file.reason, c.reason);
    EXPECT_FALSE(file.file);
  }
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  std::string reason;
  const std::optional<fs::path> folder = GetProgramFolder(reason);
  ASSERT_TRUE(folder) << reason;
  EXPECT_TRUE(fs::exists(*folder / "upgrade_windows_tests.exe")) << folder->string();
}

// The test's runner sets EXPECTED_SYSTEM_LANGUAGE (0 Japanese, 1 English) for the locale it
// gives Wine.
TEST(SystemLanguage, FollowsTheSystemsDefaultLanguage) {
  const char* expected = std::getenv("EXPECTED_SYSTEM_LANGUAGE");
  if (!expected) GTEST_SKIP() << "EXPECTED_SYSTEM_LANGUAGE is not set";
  EXPECT_EQ(DetectSystemLanguage(), std::atoi(expected));
}

// Wine without the ALSA sequencer has no MIDI output; the MIDI mapper number then opens
// nothing either, and nothing is reported as sent.
TEST(WinmmMidiOut, WithoutOutputsNothingOpens) {
  if (midiOutGetNumDevs() != 0) GTEST_SKIP() << "this system has MIDI outputs";
  const std::unique_ptr<MidiOut> midiOut = CreateSystemMidiOut();
  midiOut->RefreshOutputs();
  EXPECT_EQ(midiOut->CountOutputs(), 0u);
  EXPECT_EQ(midiOut->Open(MIDI_MAPPER), MidiResult::NO_DEVICE);
  EXPECT_EQ(midiOut->Open(0), MidiResult::NO_DEVICE);
  const uint8_t message[] = {0xF0, 0x7D, 0x10, 0xF7};
  EXPECT_EQ(midiOut->Send(message, MidiBlockKind::SYSEX_PIECE), MidiResult::NOT_OPEN);
}

}  // namespace
