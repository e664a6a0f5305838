// Form1 driven through Qt Test on the offscreen platform, with the file dialogs and
// message boxes answered by a fake.
#include "converter.hpp"
#include "form1.hpp"
#include "test_bytes.hpp"
#include "user_dialogs.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace heptapak {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::Hex;

const Bytes kPlainBank = Hex("F0 7D 00 7F 00 10 20 00 3F 40 7F 80 BF C0 FF 11 22 F7");
const Bytes kPackedBank = Hex("F0 7D 00 7F 00 10 20 00 3F 40 50 7F 50 40 60 7F 60 40 70 7F 70 11 22 F7");

class FakeDialogs final : public UserDialogs {
public:
    std::optional<QString> AskOpenFileName(QWidget*, const QString& proposed) override {
        openProposals << proposed;
        return Answer(openAnswers);
    }
    std::optional<QString> AskSaveFileName(QWidget*, const QString& proposed) override {
        saveProposals << proposed;
        return Answer(saveAnswers);
    }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    void ShowWarning(QWidget*, const QString& text) override { warnings << text; }

    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    QStringList openProposals;
    QStringList saveProposals;
    QStringList errors;
    QStringList warnings;

private:
    static std::optional<QString> Answer(std::deque<std::optional<QString>>& answers) {
        if (answers.empty()) {
            ADD_FAILURE() << "a file dialog was shown that the test did not expect";
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class Form1Test : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<Form1>(dialogs_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    QPushButton* Button(const char* name) const { return window_->findChild<QPushButton*>(name); }

    void Click(const char* name) {
        QPushButton* button = Button(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QString PathOf(const QString& name) const { return dir_.filePath(name); }

    QString WriteFile(const QString& name, const Bytes& bytes) const {
        QFile file(PathOf(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return file.fileName();
    }

    static Bytes ReadFile(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray data = file.readAll();
        return {data.begin(), data.end()};
    }

    void Load(const QString& path) {
        dialogs_.openAnswers.push_back(path);
        Click("load");
    }

    void SaveTo(const QString& path) {
        dialogs_.saveAnswers.push_back(path);
        Click("save");
    }

    QTemporaryDir dir_;
    FakeDialogs dialogs_;
    std::unique_ptr<Form1> window_;
};

TEST_F(Form1Test, WindowHasItsCaptionSizeButtonsAndTabOrder) {
    EXPECT_EQ(window_->windowTitle(), "Form1");
    EXPECT_EQ(window_->size(), QSize(104, 126));
    const struct {
        const char* name;
        const char* caption;
        int top;
    } buttons[] = {{"load", "LoadSysexBank", 0},
                   {"convert", "Convert 7>8bit", 32},
                   {"Reconvert", "Convert 8>7bit", 64},
                   {"save", "SaveBank", 96}};
    for (const auto& b : buttons) {
        QPushButton* button = Button(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->geometry(), QRect(8, b.top, 89, 25)) << b.name;
        EXPECT_TRUE(button->isEnabled());
        // The caption is not cut off, whatever the system's default font.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width()) << b.name;
    }

    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    EXPECT_EQ(QApplication::focusWidget(), Button("load"));
    for (const char* next : {"save", "convert", "Reconvert", "load"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Button(next)) << next;
    }
}

TEST_F(Form1Test, ScreenshotShowsTheFourButtons) {
    const QImage image = window_->grab().toImage();
    ASSERT_EQ(image.size(), QSize(104, 126) * window_->devicePixelRatio());
    const QString folder = QStringLiteral(HEPTAPAK_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(image.save(folder + "/form1.png"));
    // Each button is drawn in its own rectangle: something there differs from the window's
    // background, and its caption leaves dark text pixels in the middle of its light face.
    const double ratio = window_->devicePixelRatio();
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    for (const char* name : {"load", "convert", "Reconvert", "save"}) {
        const QRect area = Button(name)->geometry();
        const QRect pixels(QPoint(int(area.left() * ratio), int(area.top() * ratio)), area.size() * ratio);
        bool drawn = false;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) drawn = drawn || image.pixel(x, y) != background;
        EXPECT_TRUE(drawn) << name << " is not drawn in its rectangle";
        const QRect caption = pixels.adjusted(pixels.width() / 6, pixels.height() / 4, -pixels.width() / 6,
                                              -pixels.height() / 4);
        int textPixels = 0;
        for (int y = caption.top(); y <= caption.bottom(); ++y)
            for (int x = caption.left(); x <= caption.right(); ++x) textPixels += qGray(image.pixel(x, y)) < 100;
        EXPECT_GE(textPixels, 10) << name << " shows no caption";
    }
}

// Button orders after which the program used to end. Each is now reported in one message
// box, and the window goes on without a result to save.
struct ButtonOrder {
    std::string name;
    std::optional<Bytes> loaded;  // the bank file loaded first, if any
    std::vector<const char*> buttons;
    QString error;  // a part of the one message expected
};

void PrintTo(const ButtonOrder& order, std::ostream* os) { *os << order.name; }

class Form1ButtonOrder : public Form1Test, public ::testing::WithParamInterface<ButtonOrder> {};

TEST_P(Form1ButtonOrder, IsReportedAndTheWindowGoesOn) {
    const ButtonOrder& order = GetParam();
    if (order.loaded) Load(WriteFile("bank.syx", *order.loaded));
    for (const char* button : order.buttons) Click(button);

    EXPECT_EQ(dialogs_.errors.size(), 1) << dialogs_.errors.join("\n").toStdString();
    EXPECT_TRUE(!dialogs_.errors.isEmpty() && dialogs_.errors.last().contains(order.error))
        << dialogs_.errors.join("\n").toStdString();
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->converter().HasResult());
    EXPECT_TRUE(dialogs_.saveProposals.isEmpty());
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), order.loaded ? QStringList{"bank.syx"} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Heptapak, Form1ButtonOrder,
    ::testing::Values(
        ButtonOrder{"Convert7To8BeforeAnyLoad", std::nullopt, {"convert"}, "No bank is loaded"},
        ButtonOrder{"Convert8To7BeforeAnyLoad", std::nullopt, {"Reconvert"}, "No bank is loaded"},
        ButtonOrder{"SaveBeforeAnyLoad", std::nullopt, {"save"}, "Nothing to save"},
        ButtonOrder{"SaveRightAfterALoad", kPlainBank, {"save"}, "Nothing to save"},
        ButtonOrder{"ConvertAnEmptyFile", Bytes{}, {"convert"}, "too short for its seven-byte header"},
        ButtonOrder{"ConvertAFiveByteFile", Hex("F0 7D 00 7F 00"), {"Reconvert"}, "too short for its seven-byte header"},
        ButtonOrder{"Convert7To8OfASixByteBank", Hex("F0 7E 7F 06 01 F7"), {"convert"},
                    "too short for its seven-byte header"},
        ButtonOrder{"Convert8To7OfASixByteBank", Hex("F0 7E 7F 06 01 F7"), {"Reconvert"},
                    "too short for its seven-byte header"},
        ButtonOrder{"Convert8To7WithoutF7", Bytes(100, 0x41), {"Reconvert"}, "no End of Exclusive (F7) found"},
        ButtonOrder{"Convert7To8WithoutF7", Bytes(100, 0x41), {"convert"}, "no End of Exclusive (F7) found"},
        ButtonOrder{"Convert8To7OfABankTooLongForTheBankSize", Concat(Bytes(3000, 0x41), Hex("01 02 F7")),
                    {"Reconvert"}, "does not fit the bank size of 4882 bytes"}),
    [](const ::testing::TestParamInfo<ButtonOrder>& info) { return info.param.name; });

// Load a bank, press the conversion buttons, save: the saved file and what was said on the way.
struct ConversionRun {
    std::string name;
    Bytes loaded;
    std::vector<const char*> buttons;
    Bytes saved;
    QString warning = {};  // a part of the one warning expected, if any
    QString error = {};    // a part of the one error expected, if any
};

void PrintTo(const ConversionRun& run, std::ostream* os) { *os << run.name; }

class Form1Conversion : public Form1Test, public ::testing::WithParamInterface<ConversionRun> {};

TEST_P(Form1Conversion, SavesTheExpectedBytes) {
    const ConversionRun& run = GetParam();
    Load(WriteFile("bank.syx", run.loaded));
    for (const char* button : run.buttons) Click(button);
    EXPECT_EQ(dialogs_.warnings.size(), run.warning.isEmpty() ? 0 : 1) << dialogs_.warnings.join("\n").toStdString();
    if (!run.warning.isEmpty() && !dialogs_.warnings.isEmpty()) {
        EXPECT_TRUE(dialogs_.warnings[0].contains(run.warning)) << dialogs_.warnings[0].toStdString();
    }
    EXPECT_EQ(dialogs_.errors.size(), run.error.isEmpty() ? 0 : 1) << dialogs_.errors.join("\n").toStdString();
    if (!run.error.isEmpty() && !dialogs_.errors.isEmpty()) {
        EXPECT_TRUE(dialogs_.errors[0].contains(run.error)) << dialogs_.errors[0].toStdString();
    }
    EXPECT_TRUE(window_->isVisible());
    SaveTo(PathOf("out.syx"));
    EXPECT_EQ(ReadFile(PathOf("out.syx")), run.saved);
}

Bytes ZeroFilledTo4882(Bytes bytes) {
    bytes.resize(4882, 0);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Heptapak, Form1Conversion,
    ::testing::Values(
        ConversionRun{"Convert8To7SavesTheEncodedBankThenZeros", kPlainBank, {"Reconvert"},
                      ZeroFilledTo4882(kPackedBank)},
        // A second press gives the same result.
        ConversionRun{"Convert7To8SavesTheBankUpToItsTerminator", kPackedBank, {"convert", "convert"}, kPlainBank},
        // Both buttons decode the loaded file: after packing, the unpacking reads the 8-bit
        // file itself, warns of the bytes it cannot decode and keeps nothing of the packing.
        ConversionRun{"Convert7To8AfterConvert8To7DecodesTheLoadedFile", kPlainBank, {"Reconvert", "convert"},
                      Hex("F0 7D 00 7F 00 10 20 00 3F 00 00 00 00 00 00 11 22 F7"),
                      "6 bytes of the loaded bank could not be decoded and were skipped, at positions 10, 11, 12, "
                      "13, 14 and 1 more;"},
        // The old window decoded this short file with the limit 4882 left by the packing and
        // read past its end. Now the decoding stops at the file's end, finds no terminator (its
        // F7 follows a pair), and the packing's result stays to be saved.
        ConversionRun{"FailedConvert7To8AfterConvert8To7KeepsThePackedResult", Hex("45 46 47 48 49 4A 7A 50 F7"),
                      {"Reconvert", "convert"}, ZeroFilledTo4882(Hex("45 46 47 48 49 4A 7A 50 F7")), {},
                      "the End of Exclusive (F7) at position 9 directly follows a two-byte pair"},
        ConversionRun{"UndecodableByteGivesOneWarningAndTheResultIsSaved", Hex("F0 7D 00 7F 00 10 20 12 C5 9A F7"),
                      {"convert"}, Hex("F0 7D 00 7F 00 10 20 12 00 9A F7"), "at position 9;"}),
    [](const ::testing::TestParamInfo<ConversionRun>& info) { return info.param.name; });

TEST_F(Form1Test, SaveProposesTheLoadedPathThenTheSavedOne) {
    const QString loaded = WriteFile("bank.syx", kPlainBank);
    Load(loaded);
    Click("Reconvert");
    SaveTo(loaded);  // accepting the proposal replaces the loaded file
    EXPECT_EQ(dialogs_.saveProposals, QStringList{loaded});
    EXPECT_EQ(ReadFile(loaded).size(), 4882u);

    SaveTo(PathOf("copy.syx"));
    SaveTo(PathOf("again.syx"));
    EXPECT_EQ(dialogs_.saveProposals, (QStringList{loaded, loaded, PathOf("copy.syx")}));
    EXPECT_EQ(dialogs_.openProposals, QStringList{QString()});
    EXPECT_TRUE(dialogs_.errors.isEmpty());
}

TEST_F(Form1Test, CancelledOpenChangesNothing) {
    Load(WriteFile("bank.syx", kPlainBank));
    Click("Reconvert");
    dialogs_.openAnswers.push_back(std::nullopt);
    Click("load");
    EXPECT_TRUE(dialogs_.errors.isEmpty());
    EXPECT_TRUE(window_->converter().HasResult());
    EXPECT_EQ(window_->dialogFileName(), PathOf("bank.syx"));
}

TEST_F(Form1Test, CancelledSaveWritesNothing) {
    Load(WriteFile("bank.syx", kPlainBank));
    Click("Reconvert");
    dialogs_.saveAnswers.push_back(std::nullopt);
    Click("save");
    EXPECT_TRUE(dialogs_.errors.isEmpty());
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"bank.syx"});
    EXPECT_EQ(ReadFile(PathOf("bank.syx")), kPlainBank);
}

TEST_F(Form1Test, FailedLoadKeepsTheBankTheResultAndTheProposedPath) {
    Load(WriteFile("bank.syx", kPlainBank));
    Click("Reconvert");
    Load(PathOf("missing.syx"));
    Load(WriteFile("huge.syx", Bytes(32767, 0x00)));
    ASSERT_EQ(dialogs_.errors.size(), 2);
    EXPECT_EQ(dialogs_.errors[0], QString("Cannot open \"%1\": No such file or directory.").arg(PathOf("missing.syx")));
    EXPECT_TRUE(dialogs_.errors[1].contains("32766")) << dialogs_.errors[1].toStdString();

    SaveTo(PathOf("out.syx"));
    EXPECT_EQ(dialogs_.saveProposals, QStringList{PathOf("bank.syx")});
    Bytes expected = kPackedBank;
    expected.resize(4882, 0);
    EXPECT_EQ(ReadFile(PathOf("out.syx")), expected);
}

#ifndef _WIN32
TEST_F(Form1Test, OpenRefusesANamedPipeWithoutWaitingAndKeepsTheBank) {
    Load(WriteFile("bank.syx", kPlainBank));
    Click("Reconvert");
    const QString pipe = PathOf("pipe.syx");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    Load(pipe);
    EXPECT_EQ(dialogs_.errors, QStringList{QString("Cannot open \"%1\": a named pipe, not a file.").arg(pipe)});
    EXPECT_TRUE(window_->converter().HasResult());
    EXPECT_EQ(window_->dialogFileName(), PathOf("bank.syx"));
}
#endif

TEST_F(Form1Test, LoadDropsTheResultOfTheBankBefore) {
    Load(WriteFile("first.syx", kPlainBank));
    Click("Reconvert");
    Load(WriteFile("second.syx", kPackedBank));
    Click("save");
    ASSERT_EQ(dialogs_.errors.size(), 1);
    EXPECT_TRUE(dialogs_.errors[0].startsWith("Nothing to save"));
    EXPECT_TRUE(dialogs_.saveProposals.isEmpty());
}

TEST_F(Form1Test, FailedSaveIsReportedAndLeavesTheTargetAlone) {
    Load(WriteFile("bank.syx", kPlainBank));
    Click("Reconvert");
    ASSERT_TRUE(QDir(dir_.path()).mkdir("taken.syx"));
    SaveTo(PathOf("taken.syx"));
    ASSERT_EQ(dialogs_.errors.size(), 1);
    EXPECT_TRUE(dialogs_.errors[0].startsWith(QString("Cannot create \"%1\": ").arg(PathOf("taken.syx"))));
    EXPECT_TRUE(QFileInfo(PathOf("taken.syx")).isDir());
    EXPECT_TRUE(window_->isVisible());

    // The result is still there and the proposal is still the loaded file.
    SaveTo(PathOf("out.syx"));
    EXPECT_EQ(dialogs_.saveProposals, (QStringList{PathOf("bank.syx"), PathOf("bank.syx")}));
    EXPECT_EQ(ReadFile(PathOf("out.syx")).size(), 4882u);
}

}  // namespace
}  // namespace heptapak

int main(int argc, char** argv) {
    // Tests never open a real window or a message box.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
