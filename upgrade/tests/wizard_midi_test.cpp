// The wizard with its real MIDI side (the check message and the transmitter) over a recording
// output: what pages 5 and 9 send is what common.txt and the loaded upgrade data say.
#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <regex>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include "midi/midi_backend.h"
#include "midi/midi_device_list.h"
#include "transmit/sysex_sender.h"
#include "app/midi_services.h"
#include "wizard/page_font.h"
#include "model/cp932.h"
#include "model/upgrade_config.h"
#include "transmit_data_maker.h"
#include "wizard_test_support.h"

namespace {

using transmit_data::Bytes;

// One output that records the bytes of each open-to-close session; sends come from page 9's
// worker while the test reads on the GUI thread, hence the lock.
class SessionRecorder final : public MidiOut {
public:
    uint32_t CountOutputs() const override { return 1; }
    std::optional<std::string> GetOutputName(uint32_t) const override { return "Recorder"; }
    MidiResult Open(uint32_t) override {
        std::lock_guard lock(m_mutex);
        m_sessions.emplace_back();
        return MidiResult::OK;
    }
    MidiResult Send(std::span<const uint8_t> block, MidiBlockKind) override {
        std::lock_guard lock(m_mutex);
        m_nLargestBlock = std::max(m_nLargestBlock, block.size());
        m_sessions.back().insert(m_sessions.back().end(), block.begin(), block.end());
        return MidiResult::OK;
    }
    MidiResult Close() override { return MidiResult::OK; }

    std::vector<Bytes> Sessions() {
        std::lock_guard lock(m_mutex);
        return m_sessions;
    }
    std::size_t LargestBlock() {
        std::lock_guard lock(m_mutex);
        return m_nLargestBlock;
    }

private:
    std::mutex m_mutex;
    std::vector<Bytes> m_sessions;
    std::size_t m_nLargestBlock = 0;
};

// Loads the demo common.txt in the language, naming an upgrade data file written beside it,
// and that file, as start-up does; the wizard then sends through any output.
testing::AssertionResult LoadDemo(const QTemporaryDir& folder, const transmit_data::DemoUpgrade& upgrade,
                                  std::int16_t nLanguage) {
    const std::string dataPath = (std::filesystem::path(folder.path().toStdString()) / "up.mid").string();
    if (!transmit_data::WriteFile(dataPath, upgrade.file)) return testing::AssertionFailure() << "cannot write " << dataPath;
    const std::string config = transmit_data::MakeDemoConfig("up.mid", 0);
    g_config = UpgradeConfig{};
    ReadConfig(config, nLanguage, g_config);
    SetLanguage(nLanguage);
    if (!g_upgradeData.Load(dataPath)) return testing::AssertionFailure() << "cannot load " << dataPath;
    g_nMidiOutDevice = MIDI_MAPPER;
    return testing::AssertionSuccess();
}

TEST(WizardWithMidi, CheckMessageAndUpgradeDataReachTheChosenOutput) {
    QTemporaryDir folder;
    const transmit_data::DemoUpgrade upgrade = transmit_data::MakeDemoUpgrade(40, 1500, 2);
    ASSERT_TRUE(LoadDemo(folder, upgrade, LANGUAGE_ENGLISH));

    SessionRecorder recorder;
    CZTPropSheet sheet(CreateMidiServices(recorder), recorder);
    ASSERT_TRUE(ShowUpToPageNine(sheet));
    auto* pBar = sheet.GetActivePage().findChild<QProgressBar*>("ctl1010");
    ASSERT_NE(pBar, nullptr);
    ASSERT_TRUE(WaitForPage(sheet, 10, 20000));
    EXPECT_EQ(pBar->value(), 100);

    // Page 5's Yes sent the check message in a session of its own (page 6's timer may have
    // sent it again before page 9); the last session is the whole upgrade, message by message.
    const std::vector<Bytes> sessions = recorder.Sessions();
    ASSERT_GE(sessions.size(), 2u);
    for (std::size_t n = 0; n + 1 < sessions.size(); ++n) {
        EXPECT_EQ(sessions[n], (Bytes{0xF0, 0x7D, 0x10, 0x01, 0xF7})) << "session " << n;
    }
    Bytes expected;
    for (const auto& message : upgrade.messages) {
        expected.insert(expected.end(), message.bytes.begin(), message.bytes.end());
    }
    EXPECT_EQ(sessions.back(), expected);
    EXPECT_LE(recorder.LargestBlock(), 512u);
}

// An output whose connection is removed part-way: the sends from the given one on fail. With
// NEVER_FAILS nothing fails, but like PipeWire's JACK the output cannot confirm delivery; with
// NEVER_OPENS it does not open and gives no reason of its own. The device is listed on ALSA as
// well.
constexpr int NEVER_FAILS = 0;
constexpr int NEVER_OPENS = -1;

class FailingOutput final : public MidiOut {
public:
    FailingOutput(int nFailingSend, std::string port)
        : m_bOpens(nFailingSend != NEVER_OPENS), m_nFailingSend(nFailingSend > 0 ? nFailingSend : INT_MAX),
          m_port(std::move(port)) {}
    uint32_t CountOutputs() const override { return 2; }
    std::optional<std::string> GetOutputName(uint32_t nDevice) const override {
        return nDevice == 0 ? "JACK (PipeWire): Midi-Bridge:Demo:(playback_0) Demo MIDI 1" : "ALSA: Demo MIDI 1 (24:0)";
    }
    MidiReason GetUnconfirmedReason() const override {
        if (!m_bOpens || m_nFailingSend != INT_MAX) return {};
        return {MidiReasonKind::PIPEWIRE_UNCONFIRMED};
    }
    MidiResult Open(uint32_t) override { return m_bOpens ? MidiResult::OK : MidiResult::OPEN_FAILED; }
    MidiResult Send(std::span<const uint8_t>, MidiBlockKind) override {
        return ++m_nSends >= m_nFailingSend ? MidiResult::SEND_FAILED : MidiResult::OK;
    }
    MidiResult Close() override { return m_nSends >= m_nFailingSend ? MidiResult::SEND_FAILED : MidiResult::OK; }
    MidiReason GetFailureReason() const override {
        if (!m_bOpens) return {};
        return {MidiReasonKind::CONNECTION_REMOVED, m_port};
    }

private:
    const bool m_bOpens;
    const int m_nFailingSend;
    const std::string m_port;  // UTF-8
    std::atomic<int> m_nSends{0};
};

struct WarningCase {
    const char* pszName;
    std::int16_t nLanguage;
    int nFailingSend;     // a send's number, NEVER_FAILS or NEVER_OPENS
    const char* pszText;  // UTF-8
    const char* pszPort = "capture:in";  // UTF-8, the port whose connection is removed
};

void PrintTo(const WarningCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class WizardTransferFailure : public testing::TestWithParam<WarningCase> {};

// A transfer whose output fails part-way keeps the road to page 10, but first a warning box in
// the user's language names the reason; the bar never claims 100 % for it. One that PipeWire
// took over whole gets a box as well, with PipeWire's reason: it cannot be confirmed, and the
// ALSA output of the same device could be. Each box is also written as a PNG file beside the
// pages' screenshots.
TEST_P(WizardTransferFailure, WarningWithTheReasonComesBeforePageTen) {
    QTemporaryDir folder;
    ASSERT_TRUE(LoadDemo(folder, transmit_data::MakeDemoUpgrade(40, 1500, 2), GetParam().nLanguage));

    FailingOutput output(GetParam().nFailingSend, GetParam().pszPort);
    CZTPropSheet sheet(CreateMidiServices(output), output);
    ASSERT_TRUE(ShowUpToPageNine(sheet));
    auto* pBar = sheet.GetActivePage().findChild<QProgressBar*>("ctl1010");
    ASSERT_NE(pBar, nullptr);

    // The box is modal: it is read and answered from a timer that runs in its own event loop.
    int nBoxes = 0, nPageAtBox = 0, nBarAtBox = -1;
    QString text;
    QFont font;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox) return;
        ++nBoxes;
        nPageAtBox = sheet.GetCurPage();
        nBarAtBox = pBar->value();
        text = pBox->text();
        if (auto* pLabel = pBox->findChild<QLabel*>("qt_msgbox_label")) font = pLabel->font();
        icon = pBox->icon();
        const QString screenshots = QStringLiteral(UPGRADE_SCREENSHOT_DIR "/transfer-warnings");
        QDir().mkpath(screenshots);
        pBox->grab().save(screenshots + "/" + GetParam().pszName + ".png");
        pBox->button(QMessageBox::Ok)->click();
    });
    watcher.start(20);
    ASSERT_TRUE(WaitForPage(sheet, 10, 20000));
    watcher.stop();

    EXPECT_EQ(nBoxes, 1);
    EXPECT_EQ(nPageAtBox, 9) << "page 10 appeared before the warning";
    if (GetParam().nFailingSend > 0) {
        EXPECT_LT(nBarAtBox, 100);
        EXPECT_LT(pBar->value(), 100);
    }
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(text.toStdString(), GetParam().pszText);
    // The box speaks in the pages' font, not in the default one of the system.
    EXPECT_EQ(font.family(), GetPageFont().family());
    EXPECT_EQ(font.pointSize(), GetPageFont().pointSize());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, WizardTransferFailure,
    testing::Values(
        WarningCase{"English", LANGUAGE_ENGLISH, 5,
                    "The upgrade data may not have reached the Demo-7D completely.\n"
                    "Reason: the connection to capture:in was removed\n\n"
                    "Answer the next question by what the LCD of the Demo-7D shows.\n"
                    "If it shows an error, send the data again, starting from the Download Mode."},
        WarningCase{"Japanese", LANGUAGE_JAPANESE, 5,
                    "バージョンアップデータがDemo-7Dに完全には送られていない可能性があります。\n"
                    "原因：capture:in への接続が外されました\n\n"
                    "次の質問にはDemo-7D LCDの表示に従ってお答えください。\n"
                    "エラーが表示されている場合は、Download modeへの移行からやり直して、もう一度送ってください。"},
        // A port's name keeps the characters that CP932 lacks.
        WarningCase{"JapaneseWithAPortNameBeyondCp932", LANGUAGE_JAPANESE, 5,
                    "バージョンアップデータがDemo-7Dに完全には送られていない可能性があります。\n"
                    "原因：Müller Synth:in ♫ への接続が外されました\n\n"
                    "次の質問にはDemo-7D LCDの表示に従ってお答えください。\n"
                    "エラーが表示されている場合は、Download modeへの移行からやり直して、もう一度送ってください。",
                    "Müller Synth:in ♫"},
        // An output that does not open and gives no reason: the box's own words, in Japanese too.
        WarningCase{"JapaneseWithoutAnOutput", LANGUAGE_JAPANESE, NEVER_OPENS,
                    "バージョンアップデータがDemo-7Dに完全には送られていない可能性があります。\n"
                    "原因：MIDI出力を開けませんでした\n\n"
                    "次の質問にはDemo-7D LCDの表示に従ってお答えください。\n"
                    "エラーが表示されている場合は、Download modeへの移行からやり直して、もう一度送ってください。"},
        WarningCase{"EnglishUnconfirmed", LANGUAGE_ENGLISH, NEVER_FAILS,
                    "The upgrade data was handed over, but it cannot be confirmed that the Demo-7D received all of "
                    "it.\nReason: PipeWire took the data over but cannot confirm that the receiving program got "
                    "every byte (it tells no sender when a receiver misses its cycles)\n\n"
                    "Answer the next question by what the LCD of the Demo-7D shows.\n"
                    "If it shows an error, send the data again, starting from the Download Mode.\n\n"
                    "A transfer checked end to end goes through the MIDI output \"ALSA: Demo MIDI 1 (24:0)\" of the "
                    "same device; choose it when you send again."},
        WarningCase{"JapaneseUnconfirmed", LANGUAGE_JAPANESE, NEVER_FAILS,
                    "バージョンアップデータを送りましたが、Demo-7Dに全て届いたかどうかは確認できません。\n"
                    "原因：PipeWireはデータを受け取りましたが、受信側のプログラムにすべて届いたかどうかは確認できません"
                    "（受信側がサイクルを落としても送信側には知らされません）\n\n"
                    "次の質問にはDemo-7D LCDの表示に従ってお答えください。\n"
                    "エラーが表示されている場合は、Download modeへの移行からやり直して、もう一度送ってください。\n\n"
                    "送信を最後まで確認できるのは、同じ機器のMIDI出力「ALSA: Demo MIDI 1 (24:0)」です。やり直す際は"
                    "MIDI出力の選択でこちらを選んでください。"}),
    [](const testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.pszName); });

struct CloseCase {
    const char* pszName;
    std::int16_t nLanguage;
    bool bConfirm;           // the user's answer to the question
    const char* pszClose;    // "escape" or "closebox"
    const char* pszQuestion;  // UTF-8
    const char* pszReport;   // UTF-8, a regular expression with the four counts in their order
};

void PrintTo(const CloseCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class WizardClosedWhileSending : public testing::TestWithParam<CloseCase> {};

// Escape or the close box while page 9 sends asks first. Confirmed, the transfer stops
// between two messages, a box says how far it got and what to do, and the wizard closes: the
// output got exactly the whole messages the box counts. Declined, the transfer goes on to
// page 10 with every byte. Both boxes are written as PNG files beside the pages' screenshots.
TEST_P(WizardClosedWhileSending, AsksAndThenStopsOrGoesOn) {
    const CloseCase& c = GetParam();
    QTemporaryDir folder;
    const transmit_data::DemoUpgrade demo = transmit_data::MakeDemoUpgrade(120, 1500, 8);
    ASSERT_TRUE(LoadDemo(folder, demo, c.nLanguage));
    Bytes all;
    for (const auto& message : demo.messages) all.insert(all.end(), message.bytes.begin(), message.bytes.end());

    SessionRecorder output;
    CZTPropSheet sheet(CreateMidiServices(output), output);
    ASSERT_TRUE(ShowUpToPageNine(sheet));
    // The check messages of pages 5 and 6 came first; the transfer is the last session.
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.Sessions().back().size() > 1000; }, 10000));

    std::vector<QString> texts;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox) return;
        texts.push_back(pBox->text());
        const QString screenshots = QStringLiteral(UPGRADE_SCREENSHOT_DIR "/transfer-close");
        QDir().mkpath(screenshots);
        pBox->grab().save(QStringLiteral("%1/%2-%3.png").arg(screenshots, c.pszName).arg(texts.size()));
        // The question offers the page's own answers, the report one OK.
        QList<QAbstractButton*> buttons = pBox->buttons();
        for (QAbstractButton* pButton : buttons) {
            const QMessageBox::ButtonRole role = pBox->buttonRole(pButton);
            if (buttons.size() == 1 || (c.bConfirm ? role == QMessageBox::YesRole : role == QMessageBox::NoRole)) {
                pButton->click();
                return;
            }
        }
    });
    watcher.start(20);
    if (std::string(c.pszClose) == "escape")
        QTest::keyClick(&sheet, Qt::Key_Escape);
    else
        sheet.close();
    const bool bEnded = c.bConfirm ? QTest::qWaitFor([&] { return !sheet.isVisible(); }, 10000)
                                   : WaitForPage(sheet, 10, 30000);
    watcher.stop();
    ASSERT_TRUE(bEnded) << "page " << sheet.GetCurPage() << ", boxes: " << texts.size();
    ASSERT_GE(texts.size(), 1u) << "the wizard did not ask";
    EXPECT_EQ(texts[0].toStdString(), c.pszQuestion);
    const Bytes sent = output.Sessions().back();
    if (!c.bConfirm) {
        EXPECT_EQ(texts.size(), 1u);
        EXPECT_TRUE(sent == all) << "the transfer did not go on to its end";
        return;
    }
    ASSERT_EQ(texts.size(), 2u);
    const std::string report = texts[1].toStdString();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(report, match, std::regex(c.pszReport))) << report;
    const size_t nMessages = std::stoul(match[1]);
    EXPECT_EQ(std::stoul(match[2]), demo.messages.size());
    EXPECT_EQ(std::stoul(match[4]), all.size());
    EXPECT_LT(nMessages, demo.messages.size());
    Bytes expected;
    for (size_t i = 0; i < nMessages; ++i)
        expected.insert(expected.end(), demo.messages[i].bytes.begin(), demo.messages[i].bytes.end());
    EXPECT_EQ(std::stoul(match[3]), expected.size());
    EXPECT_TRUE(sent == expected) << "the output got " << sent.size() << " bytes, not the first "
                                         << nMessages << " messages";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WizardClosedWhileSending,
    testing::Values(
        CloseCase{"EnglishEscapeConfirmed", LANGUAGE_ENGLISH, true, "escape",
                  "The upgrade data is still being sent to the Demo-7D.\nIf you close the program now, sending stops "
                  "and the Demo-7D may be left with an incomplete upgrade.\n\nStop sending and close the program?",
                  "Sending was stopped after ([0-9]+) of ([0-9]+) System Exclusive messages \\(([0-9]+) of ([0-9]+) "
                  "bytes\\)\\.\nThe Demo-7D now holds an incomplete upgrade: send the data again, starting from the "
                  "Download Mode\\."},
        CloseCase{"JapaneseCloseBoxConfirmed", LANGUAGE_JAPANESE, true, "closebox",
                  "バージョンアップデータをDemo-7Dに送信中です。\nここでプログラムを閉じると送信が中止され、Demo-7Dの"
                  "バージョンアップが途中のままになることがあります。\n\n送信を中止してプログラムを閉じますか？",
                  "送信を中止しました。送ったSystem Exclusive Messageは([0-9]+)個（全([0-9]+)個）、([0-9]+)バイト（全"
                  "([0-9]+)バイト）です。\nDemo-7Dのバージョンアップは途中のままです。Download modeへの移行からやり直して、"
                  "もう一度送ってください。"},
        CloseCase{"EnglishCloseBoxDeclined", LANGUAGE_ENGLISH, false, "closebox",
                  "The upgrade data is still being sent to the Demo-7D.\nIf you close the program now, sending stops "
                  "and the Demo-7D may be left with an incomplete upgrade.\n\nStop sending and close the program?",
                  ""}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.pszName); });

// A MIDI service whose outputs are whatever the test says at the moment it is asked.
class ChangingBackend final : public MidiBackend {
public:
    const char* GetServiceName() const override { return "JACK"; }
    std::vector<std::string> ListOutputs() override { return m_outputs; }
    MidiResult Open(size_t) override { return MidiResult::OPEN_FAILED; }
    MidiResult Send(std::span<const uint8_t>, MidiBlockKind) override { return MidiResult::NOT_OPEN; }
    MidiResult Close() override { return MidiResult::OK; }
    MidiResult CheckOutput() override { return MidiResult::NOT_OPEN; }
    MidiReason GetFailureReason() const override { return {}; }

    std::vector<std::string> m_outputs;
};

// An interface plugged in (or a JACK server started) while page 2 asks for the connection is
// offered on page 4: the outputs are listed when page 4 is first shown, not at start-up.
TEST(WizardWithMidi, PageFourOffersAnOutputThatAppearedAfterTheStart) {
    g_config = UpgradeConfig{};
    g_config.host_select = 1;
    SetLanguage(LANGUAGE_ENGLISH);
    auto pBackend = std::make_unique<ChangingBackend>();
    ChangingBackend& backend = *pBackend;
    std::vector<std::unique_ptr<MidiBackend>> backends;
    backends.push_back(std::move(pBackend));
    const std::unique_ptr<MidiOut> pMidiOut = CreateMidiOut(std::move(backends));
    RecordingServices services;
    CZTPropSheet sheet(services.Services(), *pMidiOut);
    ASSERT_TRUE(ShowUpToPageFour(sheet, [&backend] { backend.m_outputs = {"synth:midi_in"}; }));
    auto* pCombo = sheet.GetActivePage().findChild<QComboBox*>("ctl1002");
    ASSERT_NE(pCombo, nullptr);
    ASSERT_EQ(pCombo->count(), 1);
    EXPECT_EQ(pCombo->itemText(0), "JACK: synth:midi_in");
}

}  // namespace
