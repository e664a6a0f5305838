// Saving over an existing bank file where the save cannot be done: a full file system and a
// read-only one (small tmpfs mounts). Through the window and through the command line, which
// shares the save code: the existing file stays exactly as it was, no temporary file is left,
// the system's reason is reported, and the window stays open and usable.
#include "command_line.hpp"
#include "form1.hpp"
#include "robustness_support.hpp"
#include "test_bytes.hpp"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace heptapak {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::ScratchMount;
using testing::ScriptedDialogs;

const Bytes kPlainBank = Hex("F0 7D 00 7F 00 10 20 00 3F 40 7F 80 BF C0 FF 11 22 F7");
const Bytes kOldFile(3000, 0x5A);

enum class Place { Full, ReadOnly };
enum class Route { Window, CommandLine };

struct FaultCase {
    Place place;
    Route route;
};

std::string NameOf(const FaultCase& c) {
    return std::string(c.place == Place::Full ? "FullFileSystem" : "ReadOnlyFileSystem") +
           (c.route == Route::Window ? "ThroughTheWindow" : "ThroughTheCommandLine");
}
std::string TestNameOf(const ::testing::TestParamInfo<FaultCase>& info) { return NameOf(info.param); }
void PrintTo(const FaultCase& c, std::ostream* os) { *os << NameOf(c); }

Bytes ReadFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray data = file.readAll();
    return {data.begin(), data.end()};
}

void WriteFile(const QString& path, const Bytes& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

class SaveFault : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(dir_.path()).mkdir("place"));
        mount_.emplace(place(), 64 * 1024);
        if (!mount_->error().empty()) GTEST_SKIP() << "cannot mount a small file system here: " << mount_->error();
        WriteFile(target(), kOldFile);
        if (GetParam().place == Place::Full) {
            ASSERT_TRUE(testing::FillUp(place()));
        } else {
            ASSERT_TRUE(mount_->MakeReadOnly());
        }
        entriesBefore_ = Entries();
        WriteFile(dir_.filePath("in.syx"), kPlainBank);
    }

    QString place() const { return dir_.filePath("place"); }
    QString target() const { return dir_.filePath("place/bank.syx"); }
    QStringList Entries() const { return QDir(place()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
    // The system's reason; for a read-only place Qt may say it in words of its own.
    bool GivesTheReason(const std::string& message) const {
        if (GetParam().place == Place::Full) return message.find(std::strerror(ENOSPC)) != std::string::npos;
        return message.find(std::strerror(EROFS)) != std::string::npos ||
               message.find("is not writable") != std::string::npos;
    }

    QTemporaryDir dir_;
    std::optional<ScratchMount> mount_;
    QStringList entriesBefore_;
};

TEST_P(SaveFault, LeavesTheExistingFileAsItWasAndSaysWhy) {
    std::string message;
    if (GetParam().route == Route::Window) {
        ScriptedDialogs dialogs;
        Form1 window(dialogs);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const auto click = [&](const char* name) { QTest::mouseClick(window.findChild<QPushButton*>(name), Qt::LeftButton); };
        dialogs.openAnswers.push_back(dir_.filePath("in.syx"));
        click("load");
        click("Reconvert");
        dialogs.saveAnswers.push_back(target());
        click("save");
        ASSERT_EQ(dialogs.errors.size(), 1);
        message = dialogs.errors[0].toStdString();
        EXPECT_TRUE(window.isVisible());

        // The window goes on: its result saves to a place where writes work.
        dialogs.saveAnswers.push_back(dir_.filePath("out.syx"));
        click("save");
        EXPECT_EQ(dialogs.errors.size(), 1);
        const auto saved = window.converter().SavedBytes();
        EXPECT_EQ(ReadFile(dir_.filePath("out.syx")), Bytes(saved.begin(), saved.end()));
        EXPECT_EQ(saved.size(), 4882u);
    } else {
        std::ostringstream out, err;
        EXPECT_EQ(RunCommandLine({"--8to7", dir_.filePath("in.syx"), target()}, out, err), kExitFailure);
        message = err.str();
    }
    const std::string quotedTarget = QStringLiteral("\"%1\"").arg(target()).toStdString();
    EXPECT_TRUE(message.find(quotedTarget) != std::string::npos) << message;
    EXPECT_TRUE(GivesTheReason(message)) << message;
    EXPECT_EQ(ReadFile(target()), kOldFile);
    EXPECT_EQ(Entries(), entriesBefore_);
}

INSTANTIATE_TEST_SUITE_P(Places, SaveFault,
                         ::testing::Values(FaultCase{Place::Full, Route::Window},
                                           FaultCase{Place::Full, Route::CommandLine},
                                           FaultCase{Place::ReadOnly, Route::Window},
                                           FaultCase{Place::ReadOnly, Route::CommandLine}),
                         TestNameOf);

}  // namespace
}  // namespace heptapak
