// Random driving of the wizard: 2000 random answers, spread over walks that each start the
// program afresh on a random images folder (language, Host Select switch, download mode,
// check message, picture lists with good, odd and now and then missing pictures) and run
// until the wizard closes. The answers are those a user can give: the forward and cancel
// buttons while shown and enabled, Escape, the close box, the picture buttons, a choice of
// output on page 4, and the end of a transmission on page 9. The check message goes out
// through the real sender into a recording output; transmissions are recording stand-ins.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <random>

#include <QComboBox>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "transmit/check_message.h"
#include "midi/midi_device_list.h"
#include "app/upgrade_app.h"
#include "model/upgrade_config.h"
#include "model/upgrade_data.h"
#include "wizard/picture_store.h"
#include "wizard_bitmap_support.h"
#include "wizard_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kAnswers = 2000;
constexpr unsigned kSeed = 20261217;
constexpr int kPageHostSelect = 3;
constexpr int kPageDownloadMode = 7;
constexpr int kPageTransmission = 9;
constexpr int kPageAfterTransmission = 10;

// Outputs to list on page 4 that record what each open-to-close session sent.
class RecordingOutputs final : public MidiOut {
public:
    uint32_t CountOutputs() const override { return static_cast<uint32_t>(m_names.size()); }
    std::optional<std::string> GetOutputName(uint32_t nDevice) const override {
        if (nDevice >= m_names.size()) return std::nullopt;
        return m_names[nDevice];
    }
    MidiResult Open(uint32_t) override {
        m_sessions.emplace_back();
        return MidiResult::OK;
    }
    MidiResult Send(std::span<const uint8_t> block, MidiBlockKind) override {
        m_sessions.back().insert(m_sessions.back().end(), block.begin(), block.end());
        return MidiResult::OK;
    }
    MidiResult Close() override { return MidiResult::OK; }

    std::vector<std::string> m_names;
    std::vector<Bytes> m_sessions;
};

// The pictures a list may name: good ones of every bit count, and odd ones that must leave
// their slot blank without harm.
std::map<std::string, Bytes> PicturePool() {
    const std::vector<std::uint32_t> palette = {0x000000, 0xC00000, 0x00A000, 0x0000C0, 0xFFFFFF};
    const auto pattern = [](int x, int y) { return static_cast<std::uint32_t>((x / 3 + y / 2) % 5); };
    std::map<std::string, Bytes> pool = {
        {"mono.bmp", MakeBitmap(61, 17, 1, palette, pattern)},
        {"sixteen.bmp", MakeBitmap(33, 40, 4, palette, pattern)},
        {"palette.bmp", MakeBitmap(120, 90, 8, palette, pattern)},
        {"true.bmp", MakeSolidBitmap(700, 500, 0x00A0C0)},
        {"tiny.bmp", MakeSolidBitmap(1, 1, 0xC00000)},
        {"empty.bmp", {}},
        {"not a picture.bmp", Bytes{'h', 'e', 'l', 'l', 'o'}},
    };
    Bytes cut = MakeSolidBitmap(50, 50, 0x123456);
    cut.resize(cut.size() - 7);
    pool["rows cut.bmp"] = cut;
    pool["header cut.bmp"] = Bytes(pool["palette.bmp"].begin(), pool["palette.bmp"].begin() + 40);
    Bytes sixteenBits = MakeSolidBitmap(8, 8, 0x808080);
    sixteenBits[28] = 16;
    pool["sixteen bits.bmp"] = sixteenBits;
    Bytes huge = MakeSolidBitmap(4, 4, 0x808080);
    huge[18] = huge[19] = huge[20] = 0xFF, huge[21] = 0x7F;  // width 2^31 - 1, rows far too short
    pool["huge.bmp"] = huge;
    Bytes upsideDown = MakeSolidBitmap(4, 4, 0x808080);
    upsideDown[22] = upsideDown[23] = upsideDown[24] = upsideDown[25] = 0xFF;  // height -1
    pool["top down.bmp"] = upsideDown;
    return pool;
}

const char* const kPictureKeys[PICTURE_LIST_COUNT] = {"connect bmp",     "host select bmp", "connection check bmp",
                                                      "download (1)bmp", "download (2)bmp", "check sum bmp"};

struct WalkCounts {
    int nWalks = 0;
    int nStartsRefused = 0;
    int nAnswers = 0;
    int nTransmissions = 0;
    int nChecksSent = 0;
    std::map<int, int> closesFrom;
    std::map<int, int> pageVisits;
};

// One start of the program: its configuration, and the random answers of its wizard.
class Walk final : public CAppUserInterface {
public:
    Walk(std::mt19937& random, WalkCounts& counts) : m_random(random), m_counts(counts) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // A random common.txt for the folder; notes what the wizard must then do.
    std::string MakeCommonText(const std::map<std::string, Bytes>& pool) {
        m_bHostSelect = Below(2) == 0;
        m_bManual = Below(2) == 0;
        m_checkMessage = RandomCheckMessage();
        m_outputs.m_names = Below(3) == 0 ? std::vector<std::string>{} : std::vector<std::string>{"Port A", "Port B"};
        std::string section = "product\tDTM-7D\r\ndata\tSMF\r\ndata file\tupgrade.mid\r\n";
        section += std::string("host select\t") + (m_bHostSelect ? "exist" : "none") + "\r\n";
        section += std::string("download mode\t") + (m_bManual ? "manual" : "auto") + "\r\n";
        if (!m_checkMessage.empty() || Below(2) == 0) {
            section += "check message\t";
            for (std::size_t i = 0; i < m_checkMessage.size(); ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", m_checkMessage[i]);
                section += (i ? " " : "") + std::string(hex);
            }
            section += "\r\n";
        }
        // About one start in ten names a picture that is not there.
        m_bPictureMissing = false;
        const int nMissingList = Below(10 * PICTURE_LIST_COUNT);
        for (int nList = 0; nList < PICTURE_LIST_COUNT; ++nList) {
            const int nPictures = Below(5);
            for (int n = 0; n < nPictures; ++n) {
                auto it = pool.begin();
                std::advance(it, Below(static_cast<int>(pool.size())));
                std::string name = it->first;
                if (nList == nMissingList && n == nPictures - 1) {
                    name = "missing.bmp";
                    m_bPictureMissing = true;
                }
                section += (n == 0 ? std::string(kPictureKeys[nList]) : std::string()) + "\t" + name + "\r\n";
            }
        }
        m_bJapanese = Below(2) == 0;
        return "language\tenglish\r\n" + section + "language\tjapanese\r\n" + section;
    }

    void Start(const QString& folder) {
        qputenv("LC_ALL", m_bJapanese ? "ja_JP.UTF-8" : "en_US.UTF-8");
        m_services.m_bHoldTransfers = true;
        m_services.m_progressSteps.clear();
        for (int n = Below(4); n > 0; --n) m_services.m_progressSteps.push_back(Below(101));
        WizardServices services = m_services.Services();
        services.sendCheckMessage = [this] {
            ++m_nCheckCalls;
            SendCheckMessage(m_outputs);
        };
        g_config = UpgradeConfig{};
        g_nMidiOutDevice = MIDI_MAPPER;
        CUpgradeData data;
        CUpgradeApp app(data, m_outputs, services, *this, folder);
        ++m_counts.nWalks;
        EXPECT_FALSE(app.InitInstance());
        const int nExitCode = app.ExitInstance();
        if (m_bPictureMissing) {
            // Start-up stops at the first missing picture, before the wizard.
            ++m_counts.nStartsRefused;
            EXPECT_FALSE(m_bWizardRan);
            EXPECT_NE(nExitCode, 0);
            ASSERT_EQ(m_warnings.size(), 1);
            EXPECT_TRUE(m_warnings[0].contains("missing.bmp")) << m_warnings[0].toStdString();
            return;
        }
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
        EXPECT_TRUE(m_bWizardRan);
        EXPECT_EQ(nExitCode, 0);
        // A complete check message goes out whole each time it is asked for; anything else never.
        const bool bValid = m_checkMessage.size() > 2 && m_checkMessage.front() == 0xF0 && m_checkMessage.back() == 0xF7 &&
                            std::all_of(m_checkMessage.begin() + 1, m_checkMessage.end() - 1, [](std::uint8_t b) { return b < 0x80; });
        EXPECT_EQ(m_outputs.m_sessions.size(), bValid ? static_cast<std::size_t>(m_nCheckCalls) : 0u);
        for (const Bytes& session : m_outputs.m_sessions) EXPECT_EQ(session, m_checkMessage);
        m_counts.nChecksSent += static_cast<int>(m_outputs.m_sessions.size());
    }

    void ShowWarning(const QString&, const QString& text) override { m_warnings << text; }

    void RunWizard(CZTPropSheet& sheet) override {
        m_bWizardRan = true;
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        ++m_counts.pageVisits[sheet.GetCurPage()];
        while (sheet.isVisible() && m_counts.nAnswers < kAnswers) {
            ++m_counts.nAnswers;
            Answer(sheet);
            if (testing::Test::HasFatalFailure()) break;
        }
        // Answers run out: a transmission still held must end before the sheet goes.
        m_services.ReleaseAll();
        if (sheet.isVisible() && sheet.GetCurPage() == kPageTransmission) {
            EXPECT_TRUE(WaitForPage(sheet, kPageAfterTransmission));
        }
        sheet.hide();
    }

private:
    Bytes RandomCheckMessage() {
        Bytes message;
        switch (Below(6)) {
            case 0: return {};
            case 1: return {0xF0, 0xF7};
            case 2:  // noise
                for (int n = Below(12); n > 0; --n) message.push_back(static_cast<std::uint8_t>(Below(256)));
                return message;
            default:  // complete, now and then spoiled by a data byte of 80 or more
                message.push_back(0xF0);
                for (int n = 1 + Below(140); n > 0; --n) message.push_back(static_cast<std::uint8_t>(Below(0x80)));
                if (Below(4) == 0) message[1 + Below(static_cast<int>(message.size()) - 1)] = 0x80;
                message.push_back(0xF7);
                return message;
        }
    }

    // One random answer, and what must hold after it.
    void Answer(CZTPropSheet& sheet) {
        const int nPage = sheet.GetCurPage();
        CZTPropPage& page = sheet.GetActivePage();
        std::vector<std::pair<char, int>> choices;  // answer, weight
        const auto usable = [](QWidget* w) { return w && w->isVisible() && w->isEnabled(); };
        if (usable(NextButton(sheet))) choices.push_back({'Y', 10});
        if (usable(CancelButton(sheet))) choices.push_back({'N', 2});
        choices.push_back({'E', 1});
        choices.push_back({'C', 1});
        std::vector<QWidget*> figureButtons;
        for (int nID = 1011; nID <= 1014; ++nID) {
            if (usable(page.GetDlgItem(nID))) figureButtons.push_back(page.GetDlgItem(nID));
        }
        if (!figureButtons.empty()) choices.push_back({'F', 3});
        auto* pCombo = page.findChild<QComboBox*>("ctl1002");
        if (usable(pCombo) && pCombo->count() > 0) choices.push_back({'D', 2});
        if (nPage == kPageTransmission) choices.push_back({'T', 6});
        int nPick = 0;
        for (const auto& choice : choices) nPick += choice.second;
        nPick = Below(nPick);
        char answer = 0;
        for (const auto& [c, nWeight] : choices) {
            if (nPick < nWeight) {
                answer = c;
                break;
            }
            nPick -= nWeight;
        }
        const int nChecksBefore = m_nCheckCalls;
        const int nTransfersBefore = m_services.m_nTransfersStarted;
        const std::string where = std::string("answer ") + answer + " on page " + std::to_string(nPage) +
                                  ", answer " + std::to_string(m_counts.nAnswers);
        SCOPED_TRACE(where);

        switch (answer) {
            case 'Y': ClickYes(sheet); break;
            case 'N': ClickNo(sheet); break;
            // Page 9 asks first while it sends; the walk declines, so that it goes on.
            case 'E':
                EXPECT_EQ(AnswerBoxes(QMessageBox::NoRole, [&] { QTest::keyClick(&sheet, Qt::Key_Escape); }),
                          nPage == kPageTransmission ? 1 : 0);
                break;
            case 'C':
                EXPECT_EQ(AnswerBoxes(QMessageBox::NoRole, [&] { sheet.close(); }), nPage == kPageTransmission ? 1 : 0);
                break;
            case 'F': QTest::mouseClick(figureButtons[Below(static_cast<int>(figureButtons.size()))], Qt::LeftButton); break;
            case 'D': pCombo->setCurrentIndex(Below(pCombo->count())); break;
            case 'T':
                m_services.ReleaseTransfer();
                ASSERT_TRUE(WaitForPage(sheet, kPageAfterTransmission)) << "the transmission did not end on page 10";
                ++m_counts.nTransmissions;
                break;
        }

        if (!sheet.isVisible()) {
            ASSERT_TRUE(nPage == 11 || nPage == 15) << "the wizard closed";
            ++m_counts.closesFrom[nPage];
            return;
        }
        const int nNow = sheet.GetCurPage();
        ASSERT_GE(nNow, 1);
        ASSERT_LE(nNow, PAGE_COUNT);
        ASSERT_EQ(sheet.findChild<QStackedWidget*>()->currentWidget(), &sheet.GetActivePage());
        if (nNow != nPage) ++m_counts.pageVisits[nNow];
        if (!m_bHostSelect) {
            ASSERT_NE(nNow, kPageHostSelect) << "the Host Select page without the switch";
        }
        if (!m_bManual) {
            ASSERT_NE(nNow, kPageDownloadMode) << "the download-mode page in automatic mode";
        }
        if (nPage == kPageTransmission && answer != 'T') {
            ASSERT_EQ(nNow, kPageTransmission) << "page 9 was left";
        }
        if (nPage == 5 && answer == 'Y') {
            ASSERT_EQ(m_nCheckCalls, nChecksBefore + 1) << "Yes on page 5 sends the check message once";
        }
        if (nNow == kPageTransmission && nPage != kPageTransmission) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_services.m_nTransfersStarted == nTransfersBefore + 1; }, 5000))
                << "each visit to page 9 starts one transmission";
        }
        // The page as it now shows, painted with whatever pictures its slots hold.
        CZTPropPage& shown = sheet.GetActivePage();
        bool bPictures = false;
        for (int s = 0; s < FIGURE_SLOTS; ++s) {
            if (shown.m_nFigureCount[s] == 0) continue;
            bPictures = true;
            ASSERT_GE(shown.m_nFigureIndex[s], 0);
            ASSERT_LT(shown.m_nFigureIndex[s], shown.m_nFigureCount[s]);
        }
        if (bPictures && (answer == 'F' || nNow != nPage)) shown.grab();
    }

    std::mt19937& m_random;
    WalkCounts& m_counts;
    RecordingServices m_services;
    RecordingOutputs m_outputs;
    bool m_bHostSelect = true;
    bool m_bManual = true;
    bool m_bJapanese = false;
    Bytes m_checkMessage;
    bool m_bPictureMissing = false;
    QStringList m_warnings;
    bool m_bWizardRan = false;
    int m_nCheckCalls = 0;
};

void WriteFile(const QString& path, const Bytes& bytes) {
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(WizardRandomWalk, AnswersNeverLeaveThePagesAndCloseOnlyWhereTheFlowAllows) {
    QTemporaryDir folder;
    const std::map<std::string, Bytes> pool = PicturePool();
    for (const auto& [name, bytes] : pool) WriteFile(folder.filePath(QString::fromStdString(name)), bytes);
    WriteFile(folder.filePath("upgrade.mid"), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                               'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00});

    std::mt19937 random(kSeed);
    WalkCounts counts;
    while (counts.nAnswers < kAnswers) {
        SCOPED_TRACE("walk " + std::to_string(counts.nWalks) + " of seed " + std::to_string(kSeed));
        Walk walk(random, counts);
        const std::string text = walk.MakeCommonText(pool);
        WriteFile(folder.filePath("common.txt"), Bytes(text.begin(), text.end()));
        walk.Start(folder.path());
        if (HasFatalFailure()) break;
    }
    qunsetenv("LC_ALL");

    std::cout << "walks " << counts.nWalks << " (start-ups refused " << counts.nStartsRefused << "), answers "
              << counts.nAnswers << ", transmissions " << counts.nTransmissions << ", check messages sent "
              << counts.nChecksSent << ", closes from page 11: " << counts.closesFrom[11]
              << ", from page 15: " << counts.closesFrom[15] << "\npage visits:";
    for (const auto& [nPage, nVisits] : counts.pageVisits) std::cout << ' ' << nPage << ':' << nVisits;
    std::cout << '\n';
    // Every page of the flow was reached, every close path and the transmission were taken.
    EXPECT_EQ(counts.pageVisits.size(), static_cast<std::size_t>(PAGE_COUNT));
    EXPECT_GT(counts.nTransmissions, 0);
    EXPECT_GT(counts.closesFrom[11], 0);
    EXPECT_GT(counts.closesFrom[15], 0);
}

}  // namespace
