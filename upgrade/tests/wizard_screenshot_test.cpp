// Every page of the demo wizard in English and in Japanese, started as the program starts it
// (demo images folder, language from the locale), written as PNG files under the build
// folder for a person to look at. Also checks that the Japanese page font has the glyphs.
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QRawFont>

#include "app/upgrade_app.h"
#include "model/upgrade_config.h"
#include "model/upgrade_data.h"
#include "wizard/picture_store.h"
#include "wizard_test_support.h"

namespace {

// Shows the sheet, visits the sixteen pages in order and saves each.
class ScreenshotTaker final : public CAppUserInterface {
public:
    explicit ScreenshotTaker(QString folder) : m_folder(std::move(folder)) {}
    void ShowWarning(const QString&, const QString& text) override {
        ADD_FAILURE() << "unexpected message: " << text.toStdString();
    }
    void RunWizard(CZTPropSheet& sheet) override {
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        for (int n = 1; n <= PAGE_COUNT; ++n) {
            if (n == 9) {
                m_services.m_bHoldTransfers = true;
                m_services.m_progressSteps = {0, 20, 40};
                sheet.GoToPage(9);
                EXPECT_TRUE(QTest::qWaitFor([&] { return m_services.m_nTransfersStarted == 1; }));
                QTest::qWait(100);  // the progress reports reach the bar
                Save(sheet, n);
                m_services.ReleaseTransfer();
                ASSERT_TRUE(WaitForPage(sheet, 10));
                continue;
            }
            if (n != 1) sheet.GoToPage(n);
            ASSERT_EQ(sheet.GetCurPage(), n);
            m_pages.push_back(&sheet.GetPage(n));
            Save(sheet, n);
        }
        m_bRan = true;
    }
    void Save(CZTPropSheet& sheet, int n) {
        QTest::qWait(20);
        const QString path = QStringLiteral("%1/page%2.png").arg(m_folder).arg(n, 2, 10, QLatin1Char('0'));
        EXPECT_TRUE(sheet.grab().save(path)) << path.toStdString();
        m_saved << path;
        // Every text of the page, to look for glyphs the font lacks.
        for (QLabel* pLabel : sheet.GetPage(n).findChildren<QLabel*>())
            if (pLabel->isVisible()) m_texts.push_back({pLabel->text(), pLabel->font()});
    }

    RecordingServices m_services;
    QString m_folder;
    QStringList m_saved;
    std::vector<CZTPropPage*> m_pages;
    std::vector<std::pair<QString, QFont>> m_texts;
    bool m_bRan = false;
};

struct LanguageCase {
    const char* pszLocale;
    const char* pszFolder;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.pszLocale; }

class WizardScreenshots : public testing::TestWithParam<LanguageCase> {};

TEST_P(WizardScreenshots, EveryPageIsWrittenAndEveryCharacterHasAGlyph) {
    const QString folder = QStringLiteral(UPGRADE_SCREENSHOT_DIR "/") + GetParam().pszFolder;
    QDir().mkpath(folder);
    qputenv("LC_ALL", GetParam().pszLocale);
    g_config = UpgradeConfig{};
    CUpgradeData data;
    FakeMidiOut midiOut({"ALSA: Demo MIDI 1 (24:0)", "JACK: system:midi_playback_1"});
    ScreenshotTaker taker(folder);
    CUpgradeApp app(data, midiOut, taker.m_services.Services(), taker, QStringLiteral(UPGRADE_DEMO_IMAGES_DIR));
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitInstance(), 0);
    qunsetenv("LC_ALL");
    ASSERT_TRUE(taker.m_bRan);
    EXPECT_EQ(taker.m_saved.size(), PAGE_COUNT);

    for (const auto& [text, font] : taker.m_texts) {
        const QRawFont raw = QRawFont::fromFont(font);
        for (QChar ch : text) {
            if (ch.isSpace() || ch == QLatin1Char('\n')) continue;
            EXPECT_TRUE(raw.supportsCharacter(ch))
                << "no glyph for U+" << std::hex << static_cast<unsigned>(ch.unicode()) << " in " << raw.familyName().toStdString()
                << " (text: " << text.toStdString() << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, WizardScreenshots,
                         testing::Values(LanguageCase{"en_GB.UTF-8", "en"}, LanguageCase{"ja_JP.UTF-8", "ja"}),
                         [](const testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.pszFolder);
                         });

}  // namespace
