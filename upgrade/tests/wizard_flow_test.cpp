// The wizard's flow through its windows: every answer clicked or typed as the user gives it,
// for a configuration with and without the Host Select page and the download-mode page; the
// page side work of pages 4, 5, 6 and 9 with recording stand-ins for the MIDI side.
#include <memory>
#include <sstream>
#include <thread>

#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QProgressBar>

#include "midi/midi_device_list.h"
#include "model/upgrade_config.h"
#include "wizard_test_support.h"

namespace {

constexpr int CLOSED = 0;

class WizardFixture {
public:
    void Open(int nHostSelect, int nDownloadMode, std::vector<std::string> outputs = {"Port A", "Port B"}) {
        g_config = UpgradeConfig{};
        g_config.host_select = nHostSelect;
        g_config.download_mode = nDownloadMode;
        g_config.product = "DTM-7D";
        SetLanguage(LANGUAGE_ENGLISH);
        g_nMidiOutDevice = MIDI_MAPPER;
        m_services.m_bHoldTransfers = true;
        m_midiOut.m_names = std::move(outputs);
        m_sheet = std::make_unique<CZTPropSheet>(m_services.Services(), m_midiOut);
        m_sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
    }
    ~WizardFixture() {
        // A transmission still held would keep its page from being destroyed.
        m_services.ReleaseAll();
    }
    // The page shown, or CLOSED once the wizard has ended.
    int Shown() const { return m_sheet->isVisible() ? m_sheet->GetCurPage() : CLOSED; }

    // Plays a script of answers, each followed by the page expected afterwards:
    // Y forward button, N cancel button, E Escape key, C close box, T the transmission ends.
    void Play(const std::string& script) {
        std::istringstream in(script);
        std::string step;
        while (in >> step) {
            const char act = step[0];
            const int nExpected = std::stoi(step.substr(1));
            const int nBefore = Shown();
            switch (act) {
                case 'Y': ClickYes(*m_sheet); break;
                case 'N': ClickNo(*m_sheet); break;
                case 'E': DecliningQuestions(nBefore, [&] { QTest::keyClick(m_sheet.get(), Qt::Key_Escape); }); break;
                case 'C': DecliningQuestions(nBefore, [&] { m_sheet->close(); }); break;
                case 'T':
                    ASSERT_EQ(nBefore, 9) << "at " << step;
                    m_services.ReleaseTransfer();
                    ASSERT_TRUE(WaitForPage(*m_sheet, nExpected)) << "at " << step;
                    break;
                default: FAIL() << "bad step " << step;
            }
            ASSERT_EQ(Shown(), nExpected) << "step " << step << " from page " << nBefore;
            if (nExpected != CLOSED) {
                ASSERT_EQ(m_sheet->findChild<QStackedWidget*>()->currentWidget(), &m_sheet->GetActivePage());
            }
        }
    }

    // Page 9 asks before it closes while it sends; the script's user declines, and the
    // question must have been asked.
    void DecliningQuestions(int nPage, const std::function<void()>& act) {
        if (nPage != 9) return act();
        EXPECT_EQ(AnswerBoxes(QMessageBox::NoRole, act), 1) << "page 9 did not ask before closing";
    }

    RecordingServices m_services;
    FakeMidiOut m_midiOut;
    std::unique_ptr<CZTPropSheet> m_sheet;
};

struct FlowCase {
    const char* pszName;
    int nHostSelect;
    int nDownloadMode;
    const char* pszScript;
    int nTransfers;  // transmissions the script runs
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.pszScript; }

class WizardFlow : public testing::TestWithParam<FlowCase>, public WizardFixture {};

TEST_P(WizardFlow, AnswersLeadToTheirPages) {
    Open(GetParam().nHostSelect, GetParam().nDownloadMode);
    ASSERT_EQ(Shown(), 1);
    Play(GetParam().pszScript);
    EXPECT_EQ(m_services.m_nTransfersStarted, GetParam().nTransfers);
    if (Shown() == CLOSED) {
        EXPECT_EQ(m_sheet->result(), 1);
    }
}

// Host Select "exist" (1) or none (0); download mode manual (1) or auto (2).
INSTANTIATE_TEST_SUITE_P(Roads, WizardFlow, testing::Values(
    FlowCase{"MainRoadWithEveryPage", 1, 1, "Y2 Y3 Y4 Y5 Y6 Y7 Y8 Y9 T10 Y11 Y0", 1},
    FlowCase{"MainRoadWithoutHostSelect", 0, 1, "Y2 Y4 Y5 Y6 Y7 Y8 Y9 T10 Y11 Y0", 1},
    FlowCase{"MainRoadInAutomaticDownloadMode", 1, 2, "Y2 Y3 Y4 Y5 Y6 Y8 Y9 T10 Y11 Y0", 1},
    FlowCase{"MainRoadWithoutEitherPage", 0, 2, "Y2 Y4 Y5 Y6 Y8 Y9 T10 Y11 Y0", 1},
    // No asks on page 14; No there returns to the page asked from, again and again.
    FlowCase{"CancelWithdrawnOnEveryPage", 1, 1,
             "N14 N1 Y2 N14 N2 Y3 N14 N3 Y4 N14 N4 Y5 N14 N5 Y6 Y7 N14 N7 N14 N7 Y8 N14 N8 "
             "Y9 T10 N12 N14 N12 Y13 Y7 Y8 Y9 T10 Y11 Y0", 2},
    FlowCase{"CancelWithdrawnWithoutHostSelect", 0, 2, "Y2 Y4 N14 N4 N14 N4 Y5 Y6 Y8 N14 N8 Y9 T10 Y11 Y0", 1},
    FlowCase{"CancelConfirmedClosesAfterTheSupportPage", 1, 1, "Y2 Y3 Y4 N14 Y15 Y0", 0},
    FlowCase{"CheckNotSeenLeadsToPage16ThenBackToConnections", 1, 1,
             "Y2 Y3 Y4 Y5 Y6 N16 N14 N16 Y2 Y3 Y4 Y5 Y6 N16 Y2 Y3 Y4 Y5 Y6 Y7 Y8 Y9 T10 Y11 Y0", 1},
    FlowCase{"CheckNotSeenThenCancelled", 0, 2, "Y2 Y4 Y5 Y6 N16 N14 Y15 Y0", 0},
    FlowCase{"RepeatedTransmissionReturnsToTheDownloadModePage", 1, 1,
             "Y2 Y3 Y4 Y5 Y6 Y7 Y8 Y9 T10 N12 Y13 Y7 Y8 Y9 T10 N12 Y13 Y7 Y8 Y9 T10 Y11 Y0", 3},
    FlowCase{"RepeatedTransmissionInAutomaticDownloadMode", 0, 2,
             "Y2 Y4 Y5 Y6 Y8 Y9 T10 N12 Y13 Y8 Y9 T10 N12 Y13 Y8 Y9 T10 Y11 Y0", 3},
    FlowCase{"FailedUpgradeAbandoned", 1, 1, "Y2 Y3 Y4 Y5 Y6 Y7 Y8 Y9 T10 N12 N14 Y15 Y0", 1},
    // Escape and the close box are the answer No, on every page.
    FlowCase{"EscapeAndCloseBoxAreNo", 1, 1, "E14 E1 C14 C1 Y2 E14 C2 Y3 Y4 Y5 Y6 E16 C14 E16", 0},
    // Page 9 asks first; declined, it goes on sending.
    FlowCase{"PageNineGoesOnWhenClosingIsDeclined", 1, 1, "Y2 Y3 Y4 Y5 Y6 Y7 Y8 Y9 E9 C9 T10 Y11 Y0", 1},
    FlowCase{"Page13WithoutCancelButtonStillAnswersEscape", 1, 1,
             "Y2 Y3 Y4 Y5 Y6 Y7 Y8 Y9 T10 N12 Y13 E7 Y8 Y9 T10 N12 Y13 C7", 2},
    FlowCase{"Page13EscapeInAutomaticDownloadMode", 1, 2, "Y2 Y3 Y4 Y5 Y6 Y8 Y9 T10 N12 Y13 E8", 1},
    FlowCase{"Page11ClosesByEscape", 1, 1, "Y2 Y3 Y4 Y5 Y6 Y7 Y8 Y9 T10 Y11 E0", 1},
    FlowCase{"Page11ClosesByTheCloseBox", 0, 2, "Y2 Y4 Y5 Y6 Y8 Y9 T10 Y11 C0", 1},
    FlowCase{"Page15ClosesByEscape", 1, 1, "N14 Y15 E0", 0},
    FlowCase{"Page15ClosesByTheCloseBox", 1, 1, "Y2 N14 Y15 C0", 0}),
    [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.pszName); });

class WizardPages : public testing::Test, public WizardFixture {};

TEST_F(WizardPages, CancelQuestionReturnsToThePageBeforeAndKeepsIt) {
    Open(0, 2);
    Play("Y2 Y4");
    EXPECT_EQ(m_sheet->GetPrevPage(), 2);  // page 3 was skipped, not shown
    Play("N14");
    EXPECT_EQ(m_sheet->GetPrevPage(), 4);
    Play("N4");
    EXPECT_EQ(m_sheet->GetPrevPage(), 4);  // going back leaves the page before as it was
    Play("N14 N4");
}

TEST_F(WizardPages, DriverChoiceIsKeptAndCanBeChangedOnASecondPass) {
    // The second output's name cannot be read: it is not offered, yet choosing the entry
    // after it opens the output whose name was chosen.
    Open(1, 1, {"Port A", "", "Port C"});
    Play("Y2 Y3 Y4");
    auto* pCombo = m_sheet->GetActivePage().findChild<QComboBox*>("ctl1002");
    ASSERT_NE(pCombo, nullptr);
    ASSERT_EQ(pCombo->count(), 2);
    EXPECT_EQ(pCombo->itemText(0), "Port A");
    EXPECT_EQ(pCombo->itemText(1), "Port C");
    EXPECT_EQ(pCombo->currentIndex(), 0);
    EXPECT_EQ(g_nMidiOutDevice, MIDI_MAPPER);
    pCombo->setCurrentIndex(1);
    Play("Y5");
    EXPECT_EQ(g_nMidiOutDevice, 2u);

    // Outputs that appear later are not offered; the selection of the first visit stays.
    m_midiOut.m_names.push_back("Port D");
    Play("Y6 N16 Y2 Y3 Y4");
    EXPECT_EQ(pCombo->count(), 2);
    EXPECT_EQ(pCombo->currentIndex(), 1);
    pCombo->setCurrentIndex(0);
    Play("Y5");
    EXPECT_EQ(g_nMidiOutDevice, 0u);

    // Text typed into the edit field selects nothing: the MIDI mapper.
    Play("Y6 N16 Y2 Y3 Y4");
    pCombo->lineEdit()->selectAll();
    QTest::keyClicks(pCombo->lineEdit(), "my port");
    Play("Y5");
    EXPECT_EQ(g_nMidiOutDevice, MIDI_MAPPER);
}

TEST_F(WizardPages, NoOutputsLeaveTheListEmptyAndChooseTheMapper) {
    Open(1, 1, {});
    g_nMidiOutDevice = 7;
    Play("Y2 Y3 Y4");
    auto* pCombo = m_sheet->GetActivePage().findChild<QComboBox*>("ctl1002");
    EXPECT_EQ(pCombo->count(), 0);
    Play("Y5");
    EXPECT_EQ(g_nMidiOutDevice, MIDI_MAPPER);
}

TEST_F(WizardPages, ConnectionPageSendsTheCheckMessageOnceOnYesOnly) {
    Open(1, 1);
    Play("Y2 Y3 Y4 Y5");
    EXPECT_EQ(m_services.CheckMessages(), 0);
    Play("N14 N5");
    EXPECT_EQ(m_services.CheckMessages(), 0);
    Play("Y6");
    EXPECT_EQ(m_services.CheckMessages(), 1);
}

TEST_F(WizardPages, ConfirmationPageRepeatsTheCheckMessageUntilItIsLeft) {
    Open(0, 2);
    Play("Y2 Y4 Y5 Y6");
    ASSERT_EQ(m_services.CheckMessages(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_services.CheckMessages() == 3; }, 8000));
    // Each 2800 ms or more after the send before it, never early (a coarse timer fires up to
    // 5 % early, and a repeating one catches up after a late tick), and late by no more than a
    // busy machine explains.
    using std::chrono::milliseconds;
    for (int n : {1, 2}) {
        const auto gap =
            std::chrono::duration_cast<milliseconds>(m_services.m_checkTimes[n] - m_services.m_checkTimes[n - 1]);
        EXPECT_GE(gap.count(), 2800) << "repeat " << n;
        EXPECT_LE(gap.count(), 2800 + 400) << "repeat " << n;
    }

    Play("N16");  // leaving by No stops the timer
    EXPECT_EQ(m_sheet->GetPage(6).m_nTimerID, 0);
    Play("Y2 Y4 Y5 Y6");  // a new visit starts a new timer
    EXPECT_NE(m_sheet->GetPage(6).m_nTimerID, 0);
    Play("Y8");  // and leaving by Yes stops it
    EXPECT_EQ(m_sheet->GetPage(6).m_nTimerID, 0);
    // One wait longer than the interval: a timer of either visit left running would fire in it.
    QTest::qWait(3300);
    EXPECT_EQ(m_services.CheckMessages(), 4);  // only the Yes of page 5 was added
}

TEST_F(WizardPages, TransmissionRunsOnAWorkerAndTheBarFollowsIt) {
    Open(1, 2);
    m_services.m_progressSteps = {0, 10, 35, 80, 100};
    Play("Y2 Y3 Y4 Y5 Y6 Y8 Y9");
    EXPECT_FALSE(NextButton(*m_sheet)->isVisible());
    EXPECT_FALSE(CancelButton(*m_sheet)->isVisible());
    auto* pBar = m_sheet->GetActivePage().findChild<QProgressBar*>("ctl1010");
    ASSERT_NE(pBar, nullptr);
    // While the transmission is held after its last report the bar is full and page 9 stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pBar->value() == 100; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(Shown(), 9);
    EXPECT_NE(m_services.TransferThread(), std::this_thread::get_id());
    EXPECT_NE(m_services.TransferThread(), std::thread::id{});
    Play("T10");
    EXPECT_EQ(m_services.m_nTransfersDone, 1);

    // The next visit runs a new transmission from the start.
    m_services.m_progressSteps = {0, 50};
    Play("N12 Y13 Y8 Y9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_services.m_nTransfersStarted == 2; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pBar->value() == 50; }, 5000));
    Play("T10");
    EXPECT_EQ(m_services.m_nTransfersDone, 2);
}

}  // namespace
