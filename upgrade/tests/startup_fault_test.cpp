// Start-up of the wizard program when one of its files is unreadable, empty, cut short, no
// file at all (a named pipe) or named in another case than common.txt writes it: common.txt,
// the upgrade data file, a picture. Start-up runs in a process of its own
// (startup_fault_runner) so that a crash shows as one and the exit status is the program's.
// A file of mode 000 does not stop root, so when the tests run as root the process runs as
// the unprivileged user 65534 (setpriv); the folder is opened up to it. (Missing files and
// folders in place of files are covered by startup_test.cpp.)
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "wizard_bitmap_support.h"

namespace {

constexpr const char* kUnprivileged = "65534";
const std::vector<std::uint8_t> kPicture = MakeSolidBitmap(40, 30, 0xC00000);
const std::vector<std::uint8_t> kData = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
    'M', 'T', 'r', 'k', 0, 0, 0, 9, 0x00, 0xF0, 0x03, 0x7D, 0x01, 0xF7, 0xFF, 0x2F, 0x00};
// English section first, CR LF line ends as an editor on the instrument maker's side writes them.
const std::string kCommonText =
    "language\tenglish\r\nproduct\tDTM-7D\r\ndata\tSMF\r\ndata file\tupgrade.mid\r\nconnect bmp\ta.bmp\r\n"
    "language\tjapanese\r\nproduct\tDTM-7D\r\ndata\tSMF\r\ndata file\tupgrade.mid\r\nconnect bmp\ta.bmp\r\n";

struct RunResult {
    bool bCrashed = false;
    int nExitCode = -1;
    QStringList lines;
    QString errors;
};

// What the start-up process needs: a command that runs it, and a way to make a file unreadable
// to it. Works out once whether this machine can do that, and if not, why.
class Runner {
public:
    static Runner& Get() {
        static Runner runner;
        return runner;
    }
    const QString& WhyNot() const { return m_whyNot; }

    RunResult Run(const QString& folder, const char* pszLocale) const {
        QStringList command = m_prefix;
        command << QStringLiteral(STARTUP_FAULT_RUNNER) << folder;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", pszLocale);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.start(command.takeFirst(), command);
        RunResult result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            result.bCrashed = true;
            result.errors = "no end within 60 s";
            return result;
        }
        result.bCrashed = process.exitStatus() != QProcess::NormalExit;
        result.nExitCode = process.exitCode();
        result.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Whether the start-up process could read the file.
    bool CanRead(const QString& path) const { return RunPlain({"test", "-r", path}) == 0; }

private:
    Runner() {
        if (geteuid() != 0) return;  // mode 000 is enough for an ordinary user
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty()) {
            m_whyNot = "running as root and no setpriv to run start-up as an unprivileged user";
            return;
        }
        m_prefix = {setpriv, QStringLiteral("--reuid=%1").arg(kUnprivileged),
                    QStringLiteral("--regid=%1").arg(kUnprivileged), "--clear-groups", "--"};
        if (RunPlain({"true"}) != 0) {
            m_whyNot = "running as root and setpriv cannot switch to user " + QString(kUnprivileged);
        } else if (RunPlain({"test", "-x", STARTUP_FAULT_RUNNER}) != 0) {
            m_whyNot = QString("user %1 cannot run %2 (a folder on the way is closed to it)")
                           .arg(kUnprivileged, STARTUP_FAULT_RUNNER);
        }
    }
    int RunPlain(QStringList command) const {
        command = m_prefix + command;
        QProcess process;
        process.start(command.takeFirst(), command);
        if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit) return -1;
        return process.exitCode();
    }

    QStringList m_prefix;
    QString m_whyNot;
};

class Folder {
public:
    Folder() {
        // Open to the unprivileged user the start-up may run as.
        chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        Write("common.txt", kCommonText);
        Write("upgrade.mid", kData);
        Write("a.bmp", kPicture);
    }
    QString Path(const char* pszName) const { return m_dir.filePath(pszName); }
    QString FolderPath() const { return m_dir.path(); }
    template <typename Bytes>
    void Write(const char* pszName, const Bytes& bytes) const {
        std::ofstream out(QFile::encodeName(Path(pszName)).toStdString(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void CutTo(const char* pszName, std::size_t nSize) const {
        ASSERT_TRUE(QFile::resize(Path(pszName), static_cast<qint64>(nSize)));
    }
    void MakeUnreadable(const char* pszName) const {
        ASSERT_EQ(chmod(QFile::encodeName(Path(pszName)).constData(), 0), 0);
    }
    // A named pipe in place of the file, with no writer: opening it to read would wait.
    void MakeNamedPipe(const char* pszName) const {
        ASSERT_TRUE(QFile::remove(Path(pszName)));
        ASSERT_EQ(mkfifo(QFile::encodeName(Path(pszName)).constData(), 0644), 0);
    }
    void Rename(const char* pszName, const char* pszNewName) const {
        ASSERT_TRUE(QFile::rename(Path(pszName), Path(pszNewName)));
    }
    void MakeFolder(const char* pszName) const { ASSERT_TRUE(QDir().mkpath(Path(pszName))); }

private:
    QTemporaryDir m_dir;
};

struct FaultCase {
    const char* pszName;
    std::function<void(const Folder&)> inflict;
    const char* pszUnreadable;  // the file the start-up process must not be able to read, or null
    // The message box in English and in Japanese; null when start-up reaches the wizard.
    const char* pszEnglish;
    const char* pszJapanese;
    const char* pszSlot;  // with the wizard: how page 2's picture slot looks
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.pszName; }

class StartupFault : public testing::TestWithParam<std::tuple<FaultCase, bool>> {};

TEST_P(StartupFault, EndsAsDescribedWithoutACrash) {
    const auto& [c, bJapanese] = GetParam();
    Runner& runner = Runner::Get();
    if (c.pszUnreadable && !runner.WhyNot().isEmpty()) GTEST_SKIP() << runner.WhyNot().toStdString();

    Folder folder;
    c.inflict(folder);
    if (c.pszUnreadable) {
        ASSERT_FALSE(runner.CanRead(folder.Path(c.pszUnreadable))) << "the file stays readable to start-up";
    }
    const RunResult result = runner.Run(folder.FolderPath(), bJapanese ? "ja_JP.UTF-8" : "en_US.UTF-8");
    ASSERT_FALSE(result.bCrashed) << result.errors.toStdString();
    EXPECT_FALSE(result.errors.contains("Sanitizer")) << result.errors.toStdString();

    QStringList expected;
    if (c.pszEnglish) {
        expected << QString("warning\tstartup_fault_runner\t") + QString::fromUtf8(bJapanese ? c.pszJapanese : c.pszEnglish);
        EXPECT_NE(result.nExitCode, 0);
    } else {
        expected << "wizard" << QString("page 2 slot 0 ") + c.pszSlot;
        EXPECT_EQ(result.nExitCode, 0);
    }
    EXPECT_EQ(result.lines, expected) << result.errors.toStdString();
}

const std::size_t kCommonTextCut = kCommonText.find("upgrade.mid") + 4;  // inside the English data file name

const FaultCase kFaults[] = {
    {"NoFault", [](const Folder&) {}, nullptr, nullptr, nullptr, "drawn"},
    {"CommonTextUnreadable", [](const Folder& f) { f.MakeUnreadable("common.txt"); }, "common.txt",
     "Failed to open \"Common.txt\" file.", "\"Common.txt\"ファイルがオープンできません。", nullptr},
    // Without settings no data file is named.
    {"CommonTextEmpty", [](const Folder& f) { f.CutTo("common.txt", 0); }, nullptr,
     "Failed to open \"\" file.", "\"\"ファイルがオープンできません。", nullptr},
    // Cut inside the English data file name: English names what is left of it; the Japanese
    // section is gone and names none.
    {"CommonTextCutShort", [](const Folder& f) { f.CutTo("common.txt", kCommonTextCut); }, nullptr,
     "\"upgr\" file not found.", "\"\"ファイルがオープンできません。", nullptr},
    {"DataFileUnreadable", [](const Folder& f) { f.MakeUnreadable("upgrade.mid"); }, "upgrade.mid",
     "Failed to open \"upgrade.mid\" file.", "\"upgrade.mid\"ファイルがオープンできません。", nullptr},
    {"DataFileCutInItsHeader", [](const Folder& f) { f.CutTo("upgrade.mid", 10); }, nullptr,
     "Failed to open \"upgrade.mid\" file.", "\"upgrade.mid\"ファイルがオープンできません。", nullptr},
    {"DataFileCutInItsTrack", [](const Folder& f) { f.CutTo("upgrade.mid", kData.size() - 2); }, nullptr,
     "Failed to open \"upgrade.mid\" file.", "\"upgrade.mid\"ファイルがオープンできません。", nullptr},
    {"PictureUnreadable", [](const Folder& f) { f.MakeUnreadable("a.bmp"); }, "a.bmp",
     "Failed to open \"a.bmp\" file.", "\"a.bmp\"ファイルがオープンできません。", nullptr},
    // Pictures are not decoded at start-up: an empty or cut picture reaches the wizard, where
    // its slot stays blank.
    {"PictureEmpty", [](const Folder& f) { f.CutTo("a.bmp", 0); }, nullptr, nullptr, nullptr, "blank"},
    {"PictureCutInItsHeader", [](const Folder& f) { f.CutTo("a.bmp", 30); }, nullptr, nullptr, nullptr, "blank"},
    {"PictureCutInItsRows", [](const Folder& f) { f.CutTo("a.bmp", kPicture.size() - 1); }, nullptr, nullptr,
     nullptr, "blank"},
    // A named pipe is no file: start-up says it cannot be opened instead of waiting for a
    // writer (the runner's time limit catches a wait).
    {"CommonTextIsANamedPipe", [](const Folder& f) { f.MakeNamedPipe("common.txt"); }, nullptr,
     "Failed to open \"Common.txt\" file.", "\"Common.txt\"ファイルがオープンできません。", nullptr},
    {"DataFileIsANamedPipe", [](const Folder& f) { f.MakeNamedPipe("upgrade.mid"); }, nullptr,
     "Failed to open \"upgrade.mid\" file.", "\"upgrade.mid\"ファイルがオープンできません。", nullptr},
    {"PictureIsANamedPipe", [](const Folder& f) { f.MakeNamedPipe("a.bmp"); }, nullptr,
     "Failed to open \"a.bmp\" file.", "\"a.bmp\"ファイルがオープンできません。", nullptr},
    // Images folders come from systems whose file names ignore case: a name that does not
    // exist as written is the one entry that equals it ignoring case, at every folder level.
    {"CommonTextInCapitals", [](const Folder& f) { f.Rename("common.txt", "COMMON.TXT"); }, nullptr, nullptr,
     nullptr, "drawn"},
    {"DataFileInCapitals", [](const Folder& f) { f.Rename("upgrade.mid", "UPGRADE.MID"); }, nullptr, nullptr,
     nullptr, "drawn"},
    {"PictureInASubFolderInOtherCase",
     [](const Folder& f) {
         std::string text = kCommonText;
         for (std::size_t at; (at = text.find("\ta.bmp")) != std::string::npos;)
             text.replace(at, 6, "\tPics\\Connect1.BMP");
         f.Write("common.txt", text);
         f.MakeFolder("pics");
         f.Rename("a.bmp", "pics/connect1.bmp");
     },
     nullptr, nullptr, nullptr, "drawn"},
    // The exact name wins over an entry that differs in case only (an empty one: it would
    // leave the slot blank).
    {"PictureBesideTheSameNameInCapitals", [](const Folder& f) { f.Write("A.BMP", std::string()); }, nullptr,
     nullptr, nullptr, "drawn"},
    // Two entries that differ from the name in case only: which one is meant is not clear.
    {"PictureInTwoOtherCases",
     [](const Folder& f) {
         f.Write("A.bmp", kPicture);
         f.Rename("a.bmp", "A.BMP");
     },
     nullptr, "\"a.bmp\" file not found.", "\"a.bmp\"ファイルがありません。", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, StartupFault, testing::Combine(testing::ValuesIn(kFaults), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<FaultCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).pszName) +
                                    (std::get<1>(info.param) ? "InJapanese" : "InEnglish");
                         });

}  // namespace
