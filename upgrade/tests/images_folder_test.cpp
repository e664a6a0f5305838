// Opening the files of an images folder by the names common.txt gives them: names that differ
// in case only, at every folder level, names in the Japanese code page, and entries that are
// no file (folders, named pipes, dangling links), which must never make the open wait.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "model/images_folder.h"

namespace {

namespace fs = std::filesystem;

// An entry of the folder: "name" a file holding its own name, "name/" a folder, "|name" a
// named pipe, "name>target" a symbolic link.
struct OpenCase {
    const char* pszName;
    std::vector<std::string> entries;
    const char* pszConfigured;  // the name as common.txt holds it (CP932, backslashes)
    OpenStatus status;
    const char* pszOpened;  // the entry opened, relative to the folder, when status is OPENED
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.pszName; }

class ImagesFolderOpen : public testing::TestWithParam<OpenCase> {
protected:
    void SetUp() override {
        m_dir = fs::path(testing::TempDir()) / ("images_folder_" + std::to_string(getpid()) + "_" + GetParam().pszName);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (const std::string& entry : GetParam().entries) Make(entry);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Make(const std::string& entry) {
        if (entry.back() == '/') {
            fs::create_directories(m_dir / entry);
        } else if (entry.front() == '|') {
            fs::create_directories((m_dir / entry.substr(1)).parent_path());
            ASSERT_EQ(mkfifo((m_dir / entry.substr(1)).c_str(), 0644), 0);
        } else if (const std::size_t at = entry.find('>'); at != std::string::npos) {
            fs::create_symlink(entry.substr(at + 1), m_dir / entry.substr(0, at));
        } else {
            fs::create_directories((m_dir / entry).parent_path());
            std::ofstream(m_dir / entry) << entry;
        }
    }

    // OpenImagesFile under a time limit: an open that waits on a named pipe is let go by a
    // writer opening and closing every pipe, and fails the test instead of stopping it.
    OpenedFile OpenWithTimeLimit(std::string_view name) {
        std::future<OpenedFile> result =
            std::async(std::launch::async, [&] { return OpenImagesFile(m_dir.string(), name); });
        if (result.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "still opening after 10 s";
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_dir)) {
                if (!entry.is_fifo()) continue;
                const int fd = open(entry.path().c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) close(fd);
            }
        }
        return result.get();
    }

    fs::path m_dir;
};

TEST_P(ImagesFolderOpen, FindsTheEntryTheNameMeans) {
    const OpenCase& c = GetParam();
    const OpenedFile file = OpenWithTimeLimit(c.pszConfigured);
    EXPECT_EQ(file.status, c.status) << file.path << ": " << file.reason;
    if (c.status != OpenStatus::OPENED) {
        EXPECT_EQ(file.file, nullptr);
        EXPECT_FALSE(file.reason.empty());
        return;
    }
    EXPECT_EQ(file.path, (m_dir / c.pszOpened).string());
    EXPECT_EQ(ResolveImagesFileName(m_dir.string(), c.pszConfigured), file.path);
    ASSERT_NE(file.file, nullptr);
    char text[64] = {};
    const std::size_t nRead = std::fread(text, 1, sizeof text - 1, file.file.get());
    // Each file holds its own name; a link reads its target.
    const fs::path target = fs::relative(fs::canonical(file.path), fs::canonical(m_dir));
    EXPECT_EQ(std::string(text, nRead), target.string()) << "the entry read is the one named";
}

const OpenCase kOpenCases[] = {
    {"ExactName", {"connect1.bmp"}, "connect1.bmp", OpenStatus::OPENED, "connect1.bmp"},
    {"OtherCase", {"connect1.bmp"}, "Connect1.BMP", OpenStatus::OPENED, "connect1.bmp"},
    {"OtherCaseAtEveryFolderLevel", {"pics/v2/connect1.bmp"}, "PICS\\V2\\Connect1.BMP", OpenStatus::OPENED,
     "pics/v2/connect1.bmp"},
    {"ExactFolderBesideOneInOtherCase", {"Pics/a.bmp", "pics/A.bmp"}, "Pics\\A.BMP", OpenStatus::OPENED,
     "Pics/a.bmp"},
    {"ExactNameWinsOverCapitals", {"a.bmp", "A.BMP"}, "a.bmp", OpenStatus::OPENED, "a.bmp"},
    {"ExactCapitalsWinOverSmallLetters", {"a.bmp", "A.BMP"}, "A.BMP", OpenStatus::OPENED, "A.BMP"},
    {"TwoEntriesInOtherCases", {"A.bmp", "a.BMP"}, "a.bmp", OpenStatus::NOT_FOUND, nullptr},
    {"TwoFoldersInOtherCases", {"Pics/a.bmp", "PICS/a.bmp"}, "pics\\a.bmp", OpenStatus::NOT_FOUND, nullptr},
    {"Missing", {"b.bmp"}, "a.bmp", OpenStatus::NOT_FOUND, nullptr},
    {"ThroughAFileAsIfAFolder", {"a.bmp"}, "a.bmp\\b.bmp", OpenStatus::NOT_FOUND, nullptr},
    // "絵.bmp" in the Japanese code page; only ASCII letters are compared ignoring case.
    {"JapaneseName", {"絵.bmp"}, "\x8A\x47.bmp", OpenStatus::OPENED, "絵.bmp"},
    {"JapaneseNameInOtherCase", {"絵.BMP"}, "\x8A\x47.bmp", OpenStatus::OPENED, "絵.BMP"},
    {"FullWidthLettersAreNotFolded", {"ａ.bmp"}, "\x82\x60.bmp", OpenStatus::NOT_FOUND, nullptr},
    {"LinkToAFile", {"real.bmp", "a.bmp>real.bmp"}, "A.bmp", OpenStatus::OPENED, "a.bmp"},
    {"DanglingLink", {"a.bmp>gone.bmp"}, "a.bmp", OpenStatus::NOT_FOUND, nullptr},
    {"Folder", {"pics/"}, "Pics", OpenStatus::OPEN_FAILED, nullptr},
    {"NoNameIsTheFolderItself", {"a.bmp"}, "", OpenStatus::OPEN_FAILED, nullptr},
    {"NamedPipe", {"|upgrade.mid"}, "upgrade.mid", OpenStatus::OPEN_FAILED, nullptr},
    {"NamedPipeInOtherCase", {"|sub/UPGRADE.MID"}, "sub\\upgrade.mid", OpenStatus::OPEN_FAILED, nullptr},
    {"LinkToANamedPipe", {"|pipe", "a.bmp>pipe"}, "a.bmp", OpenStatus::OPEN_FAILED, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, ImagesFolderOpen, testing::ValuesIn(kOpenCases),
                         [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.pszName); });

}  // namespace
