// The built upgrade run as a user runs it from a shell with no display at all (no DISPLAY,
// no WAYLAND_DISPLAY, no QT_QPA_PLATFORM): --check on the demo folder and a broken one, the
// README's sample word for word, a folder whose name starts with a dash, and options upgrade
// does not know. Any attempt to start Qt's GUI here would end the program without these exit
// statuses.
#include "program_process.h"
#include "transmit_data_maker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int nStatus = -1;  // the exit status, -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

// The environment of the test without any way to reach a display.
std::vector<std::string> EnvironmentWithoutDisplay() {
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p) {
        const std::string entry = *p;
        if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
            entry.starts_with("QT_QPA_PLATFORM="))
            continue;
        env.push_back(entry);
    }
    return env;
}

class CheckCommand : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("images_check_e2e_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs upgrade with args in the folder cwd.
    RunResult Run(const std::vector<std::string>& args, const fs::path& cwd) {
        const fs::path outFile = m_dir / "out.txt";
        const fs::path errFile = m_dir / "err.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all = {UPGRADE_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = EnvironmentWithoutDisplay();
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        const int nSpawn = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        RunResult result;
        int status = 0;
        if (nSpawn == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.nStatus = WEXITSTATUS(status);
        result.out = ReadText(outFile);
        result.err = ReadText(errFile);
        return result;
    }

    fs::path m_dir;
};

TEST_F(CheckCommand, DemoFolderChecksCleanWithoutADisplay) {
    const RunResult result = Run({"--check", UPGRADE_DEMO_IMAGES_DIR}, m_dir);
    EXPECT_EQ(result.nStatus, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("No errors.\nNo warnings.\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Upgrade data upgrade.mid: 300 System Exclusive messages"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "");
}

TEST_F(CheckCommand, DefaultFolderIsTheOneBesideTheProgram) {
    const RunResult result = Run({"--check"}, m_dir);
    EXPECT_EQ(result.nStatus, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("images in english and japanese"), std::string::npos) << result.out;
}

// The caution note is measured with the page font, which Qt gives here without a display.
TEST_F(CheckCommand, BrokenFolderGivesItsFindingsAndStatus1) {
    const std::string common =
        "language\tenglish\ncheck message\tF0 7d 10 F7\ndata file\tabsent.mid\n"
        "fig2\tBefore you go on, make sure that the cable from the computer's MIDI OUT reaches the MIDI IN of the "
        "instrument and not its MIDI THRU, and that nothing else sends to it meanwhile, since a stray message would "
        "stop the instrument's download mode.\n"
        "language\tjapanese\ncheck message\tF0 7D 10 F7\ndata file\tabsent.mid\ndowload mode\tmanual\n";
    ASSERT_TRUE(transmit_data::WriteFile((m_dir / "common.txt").string(),
                                         transmit_data::Bytes(common.begin(), common.end())));
    const RunResult result = Run({"--check", m_dir.string()}, m_dir);
    EXPECT_EQ(result.nStatus, 1) << result.out << result.err;
    for (const char* expected : {
             "Errors (3):\n",
             "common.txt:2: check message: \"7d\" at column 4 is read as the byte 9D, not 7D",
             "common.txt:2: the check message (F0 9D 10 F7) is no complete System Exclusive message",
             "absent.mid: the file is not found (",
             "Warnings (3):\n",
             "common.txt:4: the caution note \"fig2\" wraps to 4 lines at the width of its box on page 2 in english, "
             "which shows 3: its last line is cut off",
             "common.txt:4: the key \"fig2\" is set in the english section but not in the japanese one",
             "common.txt:8: unknown key \"dowload mode\" (did you mean \"download mode\"?)",
         })
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
    EXPECT_EQ(result.err, "");
}

// The README's sample of --check: the command after "$ upgrade --check " and the lines that
// follow it up to the end of the block.
struct ReadmeSample {
    std::string folder;
    std::string report;
};

std::optional<ReadmeSample> FindReadmeSample() {
    std::istringstream readme(ReadText(README_PATH));
    const std::string prompt = "$ upgrade --check ";
    ReadmeSample sample;
    std::string line;
    bool bInSample = false;
    while (std::getline(readme, line)) {
        if (!bInSample && line.starts_with(prompt)) {
            sample.folder = line.substr(prompt.size());
            bInSample = true;
        } else if (bInSample && line == "```") {
            return sample;
        } else if (bInSample) {
            sample.report += line + "\n";
        }
    }
    return std::nullopt;
}

// Makes the folder of the README's sample in dir: a copy of the demo folder without
// connect3.bmp, whose english section (the first one) reads the check message with a small
// "7d", the end time as "3s" and has "dowload mode" for "download mode".
void MakeReadmeSampleFolder(const fs::path& dir) {
    fs::copy(UPGRADE_DEMO_IMAGES_DIR, dir, fs::copy_options::recursive);
    fs::remove(dir / "connect3.bmp");
    std::string common = ReadText(dir / "common.txt");
    for (const auto& [from, to] : {
             std::pair{"check message\tF0 7D 10 01 00 F7\r\n", "check message\tF0 7d 10 01 00 F7\r\n"},
             std::pair{"time(end)\t3\r\n", "time(end)\t3s\r\n"},
             std::pair{"download mode\tmanual\r\n", "dowload mode\tmanual\r\n"},
         }) {
        const std::size_t at = common.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        common.replace(at, std::string(from).size(), to);
    }
    ASSERT_TRUE(
        transmit_data::WriteFile((dir / "common.txt").string(), transmit_data::Bytes(common.begin(), common.end())));
}

// Run in the folder's parent as the README shows it, so that the paths printed are the README's.
TEST_F(CheckCommand, ReadmeSampleIsWhatTheProgramPrints) {
    const std::optional<ReadmeSample> sample = FindReadmeSample();
    ASSERT_TRUE(sample) << "no \"$ upgrade --check\" block in " << README_PATH;
    ASSERT_FALSE(sample->folder.empty() || sample->folder.find('/') != std::string::npos) << sample->folder;
    ASSERT_NO_FATAL_FAILURE(MakeReadmeSampleFolder(m_dir / sample->folder));
    const RunResult result = Run({"--check", sample->folder}, m_dir);
    EXPECT_EQ(result.nStatus, 1) << result.err;
    EXPECT_EQ(result.out, sample->report);
    EXPECT_EQ(result.err, "");
}

struct DashedCase {
    const char* name;
    std::vector<std::string> args;
    int nStatus;
};

void PrintTo(const DashedCase& c, std::ostream* os) { *os << c.name; }

class DashedArguments : public CheckCommand, public testing::WithParamInterface<DashedCase> {};

// The folder "-demo" holds a copy of the demo folder; the runs start in its parent.
TEST_P(DashedArguments, AreOptionsUnlessWrittenAsAPathOrAfterTwoDashes) {
    fs::copy(UPGRADE_DEMO_IMAGES_DIR, m_dir / "-demo", fs::copy_options::recursive);
    const RunResult result = Run(GetParam().args, m_dir);
    EXPECT_EQ(result.nStatus, GetParam().nStatus) << result.out << result.err;
    if (GetParam().nStatus == 2) {
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("upgrade: unknown option "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("usage: midi-firmware-upgrade"), std::string::npos) << result.err;
    } else {
        EXPECT_NE(result.out.find("No errors."), std::string::npos) << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, DashedArguments,
    testing::Values(DashedCase{"FolderAsRelativePath", {"--check", "./-demo"}, 0},
                    DashedCase{"FolderAfterTwoDashes", {"--check", "--", "-demo"}, 0},
                    DashedCase{"FolderTakenForAnOption", {"--check", "-demo"}, 2},
                    DashedCase{"UnknownOptionOfTheWizard", {"--bogus"}, 2},
                    DashedCase{"UnknownOptionAfterAFolder", {"./-demo", "--verbose"}, 2}),
    [](const testing::TestParamInfo<DashedCase>& info) { return std::string(info.param.name); });

}  // namespace
