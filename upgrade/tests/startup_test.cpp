// Start-up of the wizard program against real files in a temporary images folder: every
// failure before the wizard, in English and in Japanese, and a start that reaches the wizard
// with the configuration, the data file and every picture in memory.
#include <fstream>
#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/upgrade_app.h"
#include "model/upgrade_config.h"
#include "model/upgrade_data.h"
#include "wizard/picture_store.h"
#include "wizard_test_support.h"

namespace {

// Records the message boxes; notes what start-up had loaded when the wizard was run.
class RecordingUserInterface final : public CAppUserInterface {
public:
    void ShowWarning(const QString& caption, const QString& text) override {
        m_captions << caption;
        m_messages << text;
    }
    void RunWizard(CZTPropSheet& sheet) override {
        ++m_nWizardRuns;
        m_nFirstPage = sheet.GetCurPage();
        m_product = g_config.product;
        for (int i = 0; i < PICTURE_LIST_COUNT; ++i) {
            m_pictures[i].clear();
            for (const PictureImage& picture : g_pictureStore.lists[i]) {
                auto bytes = picture.Bytes();
                m_pictures[i].emplace_back(bytes.begin(), bytes.end());
            }
        }
    }
    QStringList m_captions;
    QStringList m_messages;
    int m_nWizardRuns = 0;
    int m_nFirstPage = 0;
    std::string m_product;
    std::vector<std::vector<std::uint8_t>> m_pictures[PICTURE_LIST_COUNT];
};

const std::vector<std::uint8_t> kSmallSmf = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
    'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};

class StartupFixture {
public:
    StartupFixture() { g_config = UpgradeConfig{}; }
    ~StartupFixture() {
        qunsetenv("LC_ALL");
        g_pictureStore.Clear();
    }
    QString Path(const QString& name) const { return m_folder.filePath(name); }
    void WriteFile(const QString& name, const std::vector<std::uint8_t>& bytes) const {
        QDir().mkpath(QFileInfo(Path(name)).path());
        std::ofstream out(QFile::encodeName(Path(name)).toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteText(const QString& name, const std::string& text) const {
        WriteFile(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // common.txt with the same settings in an English and a Japanese section, CR LF line ends.
    void WriteCommonText(const std::string& settings) const {
        std::string text;
        for (const char* language : {"english", "japanese"})
            text += std::string("language\t") + language + "\r\nproduct\t" + language + " model\r\n" + settings;
        WriteText("common.txt", text);
    }
    // Runs start-up with the locale's language; false when the wizard was not reached.
    bool Start(const char* pszLocale, QString folder = {}) {
        qputenv("LC_ALL", pszLocale);
        CUpgradeApp app(m_data, m_midiOut, m_services.Services(), m_ui,
                        folder.isNull() ? m_folder.path() : folder);
        EXPECT_FALSE(app.InitInstance());
        m_imagesFolder = app.GetImagesFolder();
        m_nExitCode = app.ExitInstance();
        EXPECT_TRUE(g_pictureStore.lists[0].empty()) << "pictures are freed at exit";
        return m_ui.m_nWizardRuns > 0;
    }

    QTemporaryDir m_folder;
    CUpgradeData m_data;
    FakeMidiOut m_midiOut;
    RecordingServices m_services;
    RecordingUserInterface m_ui;
    std::string m_imagesFolder;
    int m_nExitCode = -1;
};

QString ApplicationTitle() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

const std::string kGoodSettings =
    "data\tSMF\r\ndata file\tupgrade.mid\r\nconnect bmp\ta.bmp\r\n";

struct FailureCase {
    const char* pszName;
    std::function<void(StartupFixture&)> prepare;
    const char* pszEnglish;
    const char* pszJapanese;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.pszName; }

class StartupFailure : public testing::TestWithParam<std::tuple<FailureCase, bool>>, public StartupFixture {};

TEST_P(StartupFailure, ShowsOneWarningAndEndsWithoutTheWizard) {
    const auto& [c, bJapanese] = GetParam();
    c.prepare(*this);
    EXPECT_FALSE(Start(bJapanese ? "ja_JP.UTF-8" : "en_US.UTF-8"));
    EXPECT_NE(m_nExitCode, 0);
    ASSERT_EQ(m_ui.m_messages.size(), 1);
    EXPECT_EQ(m_ui.m_messages[0], QString::fromUtf8(bJapanese ? c.pszJapanese : c.pszEnglish));
    EXPECT_EQ(m_ui.m_captions[0], ApplicationTitle());
    EXPECT_EQ(m_ui.m_nWizardRuns, 0);
}

const FailureCase kFailures[] = {
    {"NoCommonText", [](StartupFixture&) {},
     "\"Common.txt\" file not found.", "\"Common.txt\"ファイルがありません。"},
    {"CommonTextIsAFolder", [](StartupFixture& f) { QDir().mkpath(f.Path("common.txt")); },
     "Failed to open \"Common.txt\" file.", "\"Common.txt\"ファイルがオープンできません。"},
    {"DataFileMissing", [](StartupFixture& f) { f.WriteCommonText(kGoodSettings); },
     "\"upgrade.mid\" file not found.", "\"upgrade.mid\"ファイルがありません。"},
    {"DataFileNotConfigured", [](StartupFixture& f) { f.WriteCommonText("connect bmp\ta.bmp\r\n"); },
     "Failed to open \"\" file.", "\"\"ファイルがオープンできません。"},
    {"DataFileInASubFolderMissing",
     [](StartupFixture& f) { f.WriteCommonText("data\tSMF\r\ndata file\tv2\\upgrade.mid\r\n"); },
     "\"v2\\upgrade.mid\" file not found.", "\"v2\\upgrade.mid\"ファイルがありません。"},
    {"DataFileIsAFolder",
     [](StartupFixture& f) {
         f.WriteCommonText(kGoodSettings);
         QDir().mkpath(f.Path("upgrade.mid"));
     },
     "Failed to open \"upgrade.mid\" file.", "\"upgrade.mid\"ファイルがオープンできません。"},
    {"DataFileEmpty",
     [](StartupFixture& f) {
         f.WriteCommonText(kGoodSettings);
         f.WriteFile("upgrade.mid", {});
     },
     "Failed to open \"upgrade.mid\" file.", "\"upgrade.mid\"ファイルがオープンできません。"},
    {"DataFileOfTheOtherContainer",
     [](StartupFixture& f) {
         f.WriteCommonText("data file\tupgrade.mid\r\n");  // "data" not SMF: NZem expected
         f.WriteFile("upgrade.mid", kSmallSmf);
     },
     "Failed to open \"upgrade.mid\" file.", "\"upgrade.mid\"ファイルがオープンできません。"},
    {"PictureMissing",
     [](StartupFixture& f) {
         f.WriteCommonText(kGoodSettings + "\tmissing.bmp\r\n");
         f.WriteFile("upgrade.mid", kSmallSmf);
         f.WriteText("a.bmp", "BM");
     },
     "\"missing.bmp\" file not found.", "\"missing.bmp\"ファイルがありません。"},
    {"PictureWithAJapaneseNameMissing",
     [](StartupFixture& f) {
         // "絵.bmp" in the Japanese code page, as common.txt holds it.
         f.WriteCommonText("data\tSMF\r\ndata file\tupgrade.mid\r\ncheck sum bmp\t\x8A\x47.bmp\r\n");
         f.WriteFile("upgrade.mid", kSmallSmf);
     },
     "\"絵.bmp\" file not found.", "\"絵.bmp\"ファイルがありません。"},
    {"PictureIsAFolder",
     [](StartupFixture& f) {
         f.WriteCommonText(kGoodSettings + "download (2)bmp\tpics\r\n");
         f.WriteFile("upgrade.mid", kSmallSmf);
         f.WriteText("a.bmp", "BM");
         QDir().mkpath(f.Path("pics"));
     },
     "Failed to open \"pics\" file.", "\"pics\"ファイルがオープンできません。"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StartupFailure,
                         testing::Combine(testing::ValuesIn(kFailures), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<FailureCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).pszName) +
                                    (std::get<1>(info.param) ? "InJapanese" : "InEnglish");
                         });

class Startup : public testing::Test, public StartupFixture {};

TEST_F(Startup, ReachesTheWizardWithEverythingInMemory) {
    WriteCommonText(
        "data\tSMF\r\ndata file\tupgrade.mid\r\n"
        "connect bmp\ta.bmp\r\n\tsub\\b.bmp\r\n"
        "connection check bmp\t\r\n"
        "check sum bmp\tzero.bmp\r\n");
    WriteFile("upgrade.mid", kSmallSmf);
    const std::vector<std::uint8_t> a = {'B', 'M', 1, 2, 3};
    const std::vector<std::uint8_t> b = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    WriteFile("a.bmp", a);
    WriteFile("sub/b.bmp", b);
    WriteFile("zero.bmp", {});

    for (const char* pszLocale : {"en_GB.UTF-8", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(pszLocale);
        m_ui = RecordingUserInterface{};
        g_config = UpgradeConfig{};
        ASSERT_TRUE(Start(pszLocale));
        EXPECT_TRUE(m_ui.m_messages.isEmpty());
        EXPECT_EQ(m_nExitCode, 0);
        EXPECT_EQ(m_ui.m_nWizardRuns, 1);
        EXPECT_EQ(m_ui.m_nFirstPage, 1);
        EXPECT_EQ(m_ui.m_product, pszLocale[0] == 'j' ? "japanese model" : "english model");
        EXPECT_EQ(m_data.GetStatus(), DATA_OK);
        EXPECT_EQ(m_data.GetTrackCount(), 1);
        EXPECT_EQ(m_ui.m_pictures[0], (std::vector<std::vector<std::uint8_t>>{a, b}));
        EXPECT_TRUE(m_ui.m_pictures[1].empty());
        // A list key without a value names no picture; a zero-length file is an empty entry.
        EXPECT_TRUE(m_ui.m_pictures[2].empty());
        EXPECT_EQ(m_ui.m_pictures[5], (std::vector<std::vector<std::uint8_t>>{{}}));
    }
}

TEST_F(Startup, ImagesFolderDefaultsToTheOneBesideTheProgram) {
    // No "images" folder stands beside the test program.
    EXPECT_FALSE(Start("en_US.UTF-8", QString("")));
    EXPECT_EQ(m_imagesFolder,
              QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/images/");
    ASSERT_EQ(m_ui.m_messages.size(), 1);
    EXPECT_EQ(m_ui.m_messages[0], "\"Common.txt\" file not found.");
}

TEST_F(Startup, RunsTheDemoImagesFolder) {
    ASSERT_TRUE(Start("en_US.UTF-8", QStringLiteral(UPGRADE_DEMO_IMAGES_DIR)));
    EXPECT_TRUE(m_ui.m_messages.isEmpty());
    EXPECT_EQ(m_ui.m_product, "DTM-7D");
    EXPECT_EQ(m_ui.m_pictures[0].size(), 3u);
    EXPECT_EQ(m_ui.m_pictures[3].size(), 3u);
    EXPECT_EQ(m_ui.m_pictures[4].size(), 2u);
    EXPECT_GT(m_data.GetTrackWindow(0).nLength, 40000u);
}

}  // namespace
