// common.txt parsing: sections, continuation lines, blanks, line pieces, value kinds and
// the accessors.
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "config_test_support.h"
#include "model/upgrade_config.h"

namespace {

constexpr int JA = 0;
constexpr int EN = 1;

std::string HexText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char buffer[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", b);
        text += buffer;
    }
    return text;
}

// One field of the record, shown as text so that every kind fits one table.
using Field = std::function<std::string()>;
const Field kProduct = [] { return g_config.product; };
const Field kFig1 = [] { return g_config.fig_text[0]; };
const Field kFig2 = [] { return g_config.fig_text[1]; };
const Field kConnectBmp = [] { return g_config.picture_list[0]; };
const Field kComment = [] { return g_config.download_comment; };
const Field kTimeEnd = [] { return std::to_string(g_config.time_end); };
const Field kWait = [] { return std::to_string(GetEndWaitSeconds()); };
const Field kHostSelect = [] { return std::to_string(HasHostSelect()); };
const Field kMode = [] { return std::to_string(GetDownloadMode()); };
const Field kCheck = [] { return HexText(g_config.check_message); };

struct ConfigCase {
    const char* name;
    int nLanguage;
    std::string text;
    Field field;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const ConfigCase& c) { return os << c.name; }

const std::string kBothSections =
    "language\tjapanese\nproduct\tJA-MODEL\nlanguage\tenglish\nproduct\tEN-MODEL\n";
const std::string kEnglish = "language\tenglish\n";
const std::string kA538(538, 'a');

const ConfigCase kConfigCases[] = {
    // Sections
    {"EnglishReadsOnlyTheEnglishSection", EN, kBothSections, kProduct, "EN-MODEL"},
    {"JapaneseReadsOnlyTheJapaneseSection", JA, kBothSections, kProduct, "JA-MODEL"},
    {"KeysBeforeTheFirstSectionAreNeverRead", EN, "product\tX\n" + kEnglish, kProduct, ""},
    {"CapitalLanguageIsNotASwitch", EN,
     kEnglish + "product\tA\nLanguage\tjapanese\nproduct\tB\n", kProduct, "B"},
    {"LanguageWithSpaceBeforeTabIsNotASwitch", EN,
     kEnglish + "product\tA\nlanguage \tjapanese\nproduct\tB\n", kProduct, "B"},
    {"UnknownLanguageSwitchesReadingOff", EN,
     kEnglish + "product\tA\nlanguage\tfrench\nproduct\tB\n", kProduct, "A"},
    {"ALanguageMayHaveSeveralSections", EN,
     kEnglish + "product\tA\nlanguage\tjapanese\nproduct\tJ\n" + kEnglish + "version\tV\n"
         "product\tC\n",
     kProduct, "C"},
    {"ContinuationInTheOtherSectionIsDropped", EN,
     kEnglish + "fig1\tA\nlanguage\tjapanese\n\tB\n", kFig1, "A"},
    // Splitting
    {"SpacesAroundAWordArePartOfTheValue", EN, kEnglish + "product\t QX 9 \n", kProduct,
     " QX 9 "},
    {"ARunOfTabsSeparatesKeyAndValue", EN, kEnglish + "product\t\t\tQX\n", kProduct, "QX"},
    {"AThirdFieldIsIgnored", EN, kEnglish + "product\tQX\tthird field\n", kProduct, "QX"},
    {"FullWidthBlankValueBecomesEmpty", EN, kEnglish + "product\t\x81\x40 \x81\x40\n", kProduct,
     ""},
    {"CrLfLinesReadAsLf", EN, kEnglish + "fig1\tA\r\n\tB\r\n", kFig1, "A\nB"},
    {"KeyLineWithoutValueEmptiesTheField", EN, kEnglish + "fig2\tX\nfig2\n\tY\n", kFig2, "\nY"},
    {"LineStartingWithNulIsSkipped", EN, kEnglish + "fig1\tA\n" + std::string("\0\tB\n", 4),
     kFig1, "A"},
    // Continuations
    {"BlankLinesDoNotEndAList", EN, kEnglish + "connect bmp\ta.bmp\n\n   \n\tb.bmp\n",
     kConnectBmp, "a.bmp\nb.bmp"},
    {"FullWidthBlankKeyMakesAContinuation", EN,
     kEnglish + "connect bmp\ta.bmp\n\x81\x40\x81\x40\tb.bmp\n", kConnectBmp, "a.bmp\nb.bmp"},
    {"BlanksThenTabMakeAContinuation", EN, kEnglish + "connect bmp\ta.bmp\n  \tb.bmp\n",
     kConnectBmp, "a.bmp\nb.bmp"},
    {"ContinuationAfterUnknownKeyIsDropped", EN,
     kEnglish + "connect bmp\ta.bmp\nunknown\tx\n\tb.bmp\n", kConnectBmp, "a.bmp"},
    {"ContinuationAfterNumberIsDropped", EN, kEnglish + "time(end)\t5\n\t7\n", kTimeEnd, "5"},
    {"ContinuationAfterHexBytesIsDropped", EN, kEnglish + "check message\tF0 F7\n\t10\n",
     kCheck, "F0 F7 "},
    {"ContinuationAfterYesNoIsDropped", EN,
     kEnglish + "fig1\tA\nhost select\texist\n\tB\n", kFig1, "A"},
    {"RepeatedTextKeyStartsTheListAnew", EN,
     kEnglish + "connect bmp\ta.bmp\n\tb.bmp\nconnect bmp\tc.bmp\n", kConnectBmp, "c.bmp"},
    // Line pieces of 543 bytes
    {"LongLineIsCutAt543Bytes", EN, kEnglish + "fig1\t" + kA538 + "bbbb\n", kFig1, kA538},
    {"PieceAfterTheCutCanContinueTheValue", EN, kEnglish + "fig1\t" + kA538 + "\tmore\n", kFig1,
     kA538 + "\nmore"},
    {"PieceAfterTheCutIsAKeyLine", EN,
     kEnglish + "fig1\t" + kA538 + "fig2\tsecond\n", kFig2, "second"},
    {"LineOf543BytesBeforeItsLfIsWhole", EN,
     kEnglish + "fig1\t" + kA538 + "\n\tnext\n", kFig1, kA538 + "\nnext"},
    // Download comment
    {"CommentTwoAddsALine", EN,
     kEnglish + "download comment(1)\tA\ndownload comment(2)\tB\n", kComment, "A\nB"},
    {"CommentTwoAloneStartsWithLf", EN,
     kEnglish + "download comment(2)\tA\ndownload comment(2)\tB\n", kComment, "\nA\nB"},
    {"CommentTwoTakesContinuations", EN,
     kEnglish + "download comment(1)\tA\n\tB\ndownload comment(2)\tC\n\tD\n", kComment,
     "A\nB\nC\nD"},
    {"CommentOneReplacesTheComment", EN,
     kEnglish + "download comment(2)\tA\ndownload comment(1)\tB\n", kComment, "B"},
    // Numbers
    {"NumberStopsAtTheFirstNonDigit", EN, kEnglish + "time(end)\t3s\n", kTimeEnd, "3"},
    {"NumberWithoutDigitsIsZero", EN, kEnglish + "time(end)\tabc\n", kTimeEnd, "0"},
    {"NumberSkipsLeadingSpacesAndTakesASign", EN, kEnglish + "time(end)\t  +12\n", kTimeEnd,
     "12"},
    {"NegativeNumberIsKept", EN, kEnglish + "time(end)\t-5\n", kTimeEnd, "-5"},
    {"NegativeEndTimeWaitsNotAtAll", EN, kEnglish + "time(end)\t-5\n", kWait, "0"},
    {"EndTimeIsTheWait", EN, kEnglish + "time(end)\t4\n", kWait, "4"},
    {"HugeNumberStopsAtTheLargest", EN, kEnglish + "time(end)\t99999999999\n", kTimeEnd,
     "2147483647"},
    {"RepeatedNumberIsOverwritten", EN, kEnglish + "time(end)\t4\ntime(end)\tx\n", kTimeEnd, "0"},
    // Yes/no
    {"HostSelectDefaultsToYes", EN, kEnglish, kHostSelect, "1"},
    {"HostSelectExist", EN, kEnglish + "host select\texist\n", kHostSelect, "1"},
    {"HostSelectJapaneseAri", JA, "language\tjapanese\nhost select\t\x82\xa0\x82\xe8\n",
     kHostSelect, "1"},
    {"HostSelectCapitalExistIsNo", EN, kEnglish + "host select\tExist\n", kHostSelect, "0"},
    {"HostSelectEmptyIsNo", EN, kEnglish + "host select\n", kHostSelect, "0"},
    // Mode
    {"ModeManual", EN, kEnglish + "download mode\tmanual\n", kMode, "1"},
    {"ModeAutoAfterManual", EN, kEnglish + "download mode\tmanual\ndownload mode\tauto\n", kMode,
     "2"},
    {"ModeEmptyKeepsDefault", EN, kEnglish + "download mode\n", kMode, "2"},
    {"ModeMisspeltKeepsTheValue", EN, kEnglish + "download mode\tmanual\ndownload mode\tManual\n",
     kMode, "1"},
    // Hex bytes
    {"HexPairsWithSpaces", EN, kEnglish + "check message\tF0 7D 10 F7\n", kCheck,
     "F0 7D 10 F7 "},
    {"HexPairsWithOtherSeparators", EN, kEnglish + "check message\tF0,7D-10:F7\n", kCheck,
     "F0 7D 10 F7 "},
    {"HexWithoutSeparatorsLosesEveryThirdCharacter", EN,
     kEnglish + "check message\tF07D10F7\n", kCheck, "F0 D1 F7 "},
    {"HexOfOneCharacterIsEmpty", EN, kEnglish + "check message\tF\n", kCheck, ""},
    {"HexPairOnlyWhenWhollyInside", EN, kEnglish + "check message\tF0 7\n", kCheck, "F0 "},
    {"HexSmallLettersAreNotRejected", EN, kEnglish + "check message\t7f\n", kCheck, "9F "},
    {"RepeatedHexRebuildsTheArray", EN,
     kEnglish + "check message\tF0 7D 10 F7\ncheck message\tF0 F7\n", kCheck, "F0 F7 "},
};

class ConfigFile : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFile, YieldsTheExpectedField) {
    const ConfigCase& c = GetParam();
    LoadConfigText(c.text, c.nLanguage);
    EXPECT_EQ(c.field(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFile, testing::ValuesIn(kConfigCases),
                         [](const testing::TestParamInfo<ConfigCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ConfigParser, FileWithoutLanguageLineLeavesEveryDefault) {
    LoadConfigText("product\tQX\nhost select\tnone\ndownload mode\tmanual\ntime(end)\t9\n"
                   "check message\tF0 F7\nconnect bmp\ta.bmp\n",
                   EN);
    EXPECT_EQ(g_config.product, "");
    EXPECT_EQ(g_config.host_select, 1);
    EXPECT_EQ(g_config.download_mode, 2);
    EXPECT_EQ(g_config.time_end, 0);
    EXPECT_TRUE(g_config.check_message.empty());
    EXPECT_EQ(g_config.picture_list[0], "");
}

TEST(ConfigParser, EveryKeyReachesItsField) {
    std::string text = kEnglish +
                       "data\tSMF\nproduct\tP\nversion\tV\ntransmit\tT\nyear\tY\n"
                       "support information(1)\tS1\nsupport information(2)\tS2\n"
                       "connect bmp\tb0\nhost select bmp\tb1\nconnection check bmp\tb2\n"
                       "download (1)bmp\tb3\ndownload (2)bmp\tb4\ncheck sum bmp\tb5\n"
                       "data file\tD\n";
    for (int i = 1; i <= 11; ++i) text += "fig" + std::to_string(i) + "\tF" + std::to_string(i) + "\n";
    LoadConfigText(text, EN);
    EXPECT_EQ(g_config.data_format, "SMF");
    EXPECT_EQ(g_config.product, "P");
    EXPECT_EQ(g_config.version, "V");
    EXPECT_EQ(g_config.transmit, "T");
    EXPECT_EQ(g_config.year, "Y");
    EXPECT_EQ(g_config.support_info_1, "S1");
    EXPECT_EQ(g_config.support_info_2, "S2");
    EXPECT_EQ(GetDataFileName(), "D");
    for (int i = 0; i < 11; ++i) EXPECT_EQ(g_config.fig_text[i], "F" + std::to_string(i + 1));
    for (int id = 47; id <= 52; ++id) {
        EXPECT_EQ(GetPictureList(id), "b" + std::to_string(id - 47));
    }
}

TEST(ConfigParser, KeysAreComparedByteForByte) {
    LoadConfigText(kEnglish + "download(1)bmp\tx.bmp\nTime(end)\t5\nProduct\tP\n", EN);
    EXPECT_EQ(g_config.picture_list[3], "");
    EXPECT_EQ(g_config.time_end, 0);
    EXPECT_EQ(g_config.product, "");
}

TEST(SplitConfigLine, KeyEndingAtTheLineEndHasNoValue) {
    ConfigLineParts parts = SplitConfigLine("product");
    EXPECT_EQ(parts.key, "product");
    EXPECT_EQ(parts.value, "");
}

TEST(SplitConfigLine, FullWidthSpaceInsideAWordIsKept) {
    ConfigLineParts parts = SplitConfigLine("product\tQX\x81\x40" "9\n");
    EXPECT_EQ(parts.value, "QX\x81\x40" "9");
    // 40 is only a blank as the second byte of 81 40.
    EXPECT_EQ(SplitConfigLine("@\tx").key, "@");
}

TEST(HexPairToByte, ReadsCapitalHexAndMapsOtherCharactersByTheirCodes) {
    EXPECT_EQ(HexPairToByte('F', '0'), 0xF0);
    EXPECT_EQ(HexPairToByte('0', '9'), 0x09);
    EXPECT_EQ(HexPairToByte('A', 'B'), 0xAB);
    EXPECT_EQ(HexPairToByte('G', '0'), 0x00);  // 'G' counts 16: 256 wraps to 0
    EXPECT_EQ(HexPairToByte(' ', '1'), 0x01);  // ' ' counts -16: -256 + 1 wraps to 1
    EXPECT_EQ(HexPairToByte('\xFF', '0'), 0x80);  // FF counts C8, above 'A' as unsigned
}

struct PictureCase {
    const char* name;
    std::string list;
    std::vector<std::string> entries;
};

std::ostream& operator<<(std::ostream& os, const PictureCase& c) { return os << c.name; }

class PictureList : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureList, CountsAndNamesItsEntries) {
    const PictureCase& c = GetParam();
    LoadConfigText(kEnglish + c.list, EN);
    const int id = 47;
    ASSERT_EQ(CountPictures(id), static_cast<int>(c.entries.size()));
    for (int n = 0; n < CountPictures(id); ++n) EXPECT_EQ(GetPictureName(id, n), c.entries[n]);
    EXPECT_EQ(GetPictureName(id, CountPictures(id)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureList,
    testing::Values(PictureCase{"Empty", "", {}},
                    PictureCase{"KeyLineAndTwoContinuations",
                                "connect bmp\ta.bmp\n\tb.bmp\n\tc.bmp\n",
                                {"a.bmp", "b.bmp", "c.bmp"}},
                    PictureCase{"EmptyKeyLineGivesAnEmptyFirstEntry",
                                "connect bmp\n\tb.bmp\n\tc.bmp\n\td.bmp\n",
                                {"", "b.bmp", "c.bmp", "d.bmp"}},
                    PictureCase{"SubFolderAndCp932Name", "connect bmp\tfig\\\x95\x5C.bmp\n",
                                {"fig\\\x95\x5C.bmp"}}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST(PictureList, TrailingLfAddsNoEntryAndOtherIdsAreEmpty) {
    g_config = UpgradeConfig{};
    g_config.picture_list[5] = "x.bmp\ny.bmp\n";
    EXPECT_EQ(CountPictures(52), 2);
    EXPECT_EQ(GetPictureName(52, 1), "y.bmp");
    g_config.picture_list[5] = "\nx.bmp";
    EXPECT_EQ(CountPictures(52), 2);
    EXPECT_EQ(GetPictureName(52, 0), "");
    for (int id : {0, 46, 53}) {
        EXPECT_EQ(CountPictures(id), 0);
        EXPECT_EQ(GetPictureList(id), "");
        EXPECT_EQ(GetPictureName(id, 0), "");
    }
}

// The observer sees every piece as the parser takes it, with its line and piece number: the
// 601-byte line is read as a piece of 543 bytes and one of 58 (57 letters and its LF).
TEST(ConfigParser, ObserverSeesHowEveryPieceIsTaken) {
    const std::string text = "product\tBefore\n"              // 1: before any section
                             "language\tenglish\n"            // 2
                             "time(end)\t3\n"                 // 3
                             "\tdropped\n"                    // 4: a number takes no continuation
                             "fig1\tA\n"                      // 5
                             "\tB\n"                          // 6
                             "\n"                             // 7
                             "colour\tred\n"                  // 8
                             "fig2\t" + std::string(595, 'x') + "\n"  // 9: cut after 543 bytes
                             "language\tjapanese\n"           // 10
                             "product\tOther\n";              // 11
    g_config = UpgradeConfig{};
    std::vector<std::tuple<int, int, ConfigLineUse, std::string>> seen;
    ReadConfig(text, 1, g_config, [&seen](const ConfigLine& line) {
        seen.emplace_back(line.nLine, line.nPiece, line.use, line.previousKey);
    });
    using U = ConfigLineUse;
    const std::vector<std::tuple<int, int, ConfigLineUse, std::string>> expected = {
        {1, 0, U::OUTSIDE_SECTION, ""},      {2, 0, U::SECTION_ON, "product"},
        {3, 0, U::KEY_STORED, "language"},   {4, 0, U::CONTINUATION_DROPPED, "time(end)"},
        {5, 0, U::KEY_STORED, "time(end)"},  {6, 0, U::CONTINUED, "fig1"},
        {7, 0, U::IGNORED, "fig1"},          {8, 0, U::KEY_UNKNOWN, "fig1"},
        {9, 0, U::KEY_STORED, "colour"},     {9, 1, U::KEY_UNKNOWN, "fig2"},
        {10, 0, U::SECTION_OFF, std::string(57, 'x')}, {11, 0, U::OUTSIDE_SECTION, "language"},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(g_config.fig_text[0], "A\nB");
    EXPECT_EQ(g_config.fig_text[1], std::string(538, 'x'));
}

TEST(ConfigParser, NamesItsKeysAndTheirKinds) {
    const std::vector<std::string_view> names = GetConfigKeyNames();
    EXPECT_EQ(names.size(), 31u);
    EXPECT_EQ(names.front(), "data");
    EXPECT_EQ(names.back(), "download comment(2)");
    EXPECT_EQ(FindConfigKeyKind("time(end)"), ConfigKeyKind::NUMBER);
    EXPECT_EQ(FindConfigKeyKind("download comment(2)"), ConfigKeyKind::APPENDED_LINE);
    EXPECT_EQ(FindConfigKeyKind("language"), std::nullopt);
    EXPECT_EQ(FindConfigKeyKind("Product"), std::nullopt);
    EXPECT_EQ(GetPictureListKey(47), "connect bmp");
    EXPECT_EQ(GetPictureListKey(50), "download (1)bmp");
    EXPECT_EQ(GetPictureListKey(52), "check sum bmp");
    EXPECT_EQ(GetPictureListKey(46), "");
    EXPECT_EQ(GetPictureListKey(53), "");
}

}  // namespace
