// The message and error catalogues in both languages: every text for a filled
// configuration, the placeholders, empty values and ids outside the tables.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "config_test_support.h"
#include "model/cp932.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"

namespace {

// The same values in both sections, so that each language's texts differ only by catalogue.
const std::string kSection =
    "product\tQX-9\nversion\t2.0\ntransmit\tPC-2\nyear\t2024\n"
    "support information(1)\tQUORIX support\nsupport information(2)\tQUORIX service\n";
const std::string kFilledConfig =
    "language\tjapanese\n" + kSection + "language\tenglish\n" + kSection;

struct CatalogueRow {
    int nMessageID;
    const char* english;
    const char* japaneseUtf8;
};

std::ostream& operator<<(std::ostream& os, const CatalogueRow& row) {
    return os << "message " << row.nMessageID;
}

const CatalogueRow kCatalogue[] = {
    {0, "",
     ""},
    {1, "Upgrade for the QX-9 V2.0",
     "QX-9 V2.0 Version up"},
    {2, "CAUTION : ",
     "注意："},
    {3, "Welcome to the upgrade program for the QUORIX QX-9 Version 2.0.\nThis program will upgrade your QX-9 to be compliant with the features of Version 2.0.",
     "QUORIX QX-9 Version 2.0 バージョンアップ プログラムへようこそ。\nこのプログラムは、お手持ちのQX-9を 2.0にバージョンアップします。"},
    {4, "The installation of this upgrade is the responsibility of the user.",
     " バージョンアップ作業はお客様の責任において行っていただきます。\nよろしいですか？"},
    {5, "Connections",
     "接続確認"},
    {6, "Make sure that the computer is connected to the QX-9.",
     "パーソナルコンピュータとQX-9の接続を確認してください。"},
    {7, "Host Select",
     "Host Select確認"},
    {8, "Set the Host Select switch located on the back of the QX-9 to PC-2.",
     "QX-9 背面にあるHost Selectを\nPC-2にして下さい。"},
    {9, "MIDI PC-2 PC-1 Mac",
     "MIDI PC-2 PC-1 Mac"},
    {10, "Driver Settings",
     "ドライバーソフトの設定"},
    {11, "Select the driver of your choice.",
     "最適なドライバーソフトの設定を行ってください。"},
    {12, "The currently enabled driver is :",
     "現在　選ばれているドライバー"},
    {13, "Connection",
     "回線チェック"},
    {14, "Would you like to check the connection to make sure that everything is correct?",
     "回線チェックを行います。\nよろしいですか？"},
    {15, "Connection (confirmation)",
     "回線チェック（確認）"},
    {16, "Does the message shown below appear on the LCD of the QX-9?",
     "QX-9 LCDに以下のメッセージが\n表示されてますか？"},
    {17, "Go to the Download Mode",
     "Download modeへの移行"},
    {18, "Go to the Download Mode using the procedure described below.",
     "以下の方法でDownload modeに入ってください。"},
    {19, "Does the message shown below appear on the LCD of the QX-9?",
     "QX-9 LCDに以下のメッセージが表示されていますか？"},
    {20, "Start the Upgrade",
     "バージョンアップ開始"},
    {21, "Would you like to start the upgrade for the QX-9?",
     "QX-9 のバージョンアップを行います。\nよろしいですか？"},
    {22, "Now Upgrading",
     "バージョンアップ中"},
    {23, "Finish Upgrading",
     "バージョンアップ完了"},
    {24, "Does the message shown below appear on the LCD of the QX-9?",
     "QX-9 LCDに以下のメッセージが\n表示されてますか？"},
    {25, "Upgrade Complete",
     "バージョンアップ終了"},
    {26, "The upgrade has completed.\nTurn off the power to the QX-9 and turn it back on again.\n\nThe upgrade was successful.",
     "これで終了です。\nQX-9の電源を切り、入れ直してください。\n\nお疲れさまでした。"},
    {27, "Copyright (C) 2024 QUORIX Corporation. All rights reserved.",
     "Copyright (C) 2024 QUORIX Corporation. All rights reserved."},
    {28, "An error occurred during the upgrade.\n\nDo you want to repeat the upgrade process?",
     "バージョンアップ作業に失敗しました。\n\n再度　バージョンアップ作業を行いますか？"},
    {29, "Turn off the power to the QX-9 and turn it back on again.\n\n(Repeat the process from the Download Mode.)",
     "QX-9の電源を切り、入れ直してください。\n\n(ダウンロードモードへの移行からやり直します。）"},
    {30, "Do you wish to cancel the upgrade?",
     "バージョンアップを中止しますか？"},
    {31, "The upgrade for the QX-9 was not performed.\n\nFor details regarding this upgrade, please contact the QUORIX support.",
     "QX-9をバージョンアップできませんでした。\n\nバージョンアップに関するお問い合わせは\nQUORIX support\nにお問い合わせください。"},
    {32, "Upgrade services are available at a charge. For more information, \npleasecontact QUORIX service.",
     "尚、有償にてバージョンアップサービスを\n行っております。お問い合わせは\nQUORIX service\nにお問い合わせください。"},
    {33, "The \"System Exclusive Message\" was not sent properly. Provided that this\nproblem is not connection or driver related, the source of the problem\ncould be either the MIDI interface or the sound card.\n\nWould you like to check the connection again?",
     "System Exclusive Messageが正しく送られていません。\n接続やドライバーソフトに問題がない場合\nMIDI インターフェースやサウンドカードの\nトラブルに原因がある可能性があります。\n\n再度、接続の確認を行いますか？"},
    {34, "",
     ""},
};

class MessageCatalogue : public testing::TestWithParam<CatalogueRow> {};

TEST_P(MessageCatalogue, EnglishTextWithItsPlaceholdersFilled) {
    LoadConfigText(kFilledConfig, LANGUAGE_ENGLISH);
    SetLanguage(LANGUAGE_ENGLISH);
    EXPECT_EQ(GetMessageText(GetParam().nMessageID), GetParam().english);
}

TEST_P(MessageCatalogue, JapaneseTextWithItsPlaceholdersFilled) {
    LoadConfigText(kFilledConfig, LANGUAGE_JAPANESE);
    SetLanguage(LANGUAGE_JAPANESE);
    EXPECT_EQ(Cp932ToUtf8(GetMessageText(GetParam().nMessageID)), GetParam().japaneseUtf8);
}

// A language and a record of their own, whatever the process-wide ones hold: the texts with
// which --check lays out each language's pages.
TEST_P(MessageCatalogue, TextInAGivenLanguageFromAGivenRecord) {
    UpgradeConfig english;
    ReadConfig(kFilledConfig, LANGUAGE_ENGLISH, english);
    UpgradeConfig japanese;
    ReadConfig(kFilledConfig, LANGUAGE_JAPANESE, japanese);
    g_config = UpgradeConfig{};
    SetLanguage(LANGUAGE_JAPANESE);
    EXPECT_EQ(GetMessageText(GetParam().nMessageID, LANGUAGE_ENGLISH, english), GetParam().english);
    SetLanguage(LANGUAGE_ENGLISH);
    EXPECT_EQ(Cp932ToUtf8(GetMessageText(GetParam().nMessageID, LANGUAGE_JAPANESE, japanese)),
              GetParam().japaneseUtf8);
}

INSTANTIATE_TEST_SUITE_P(EveryId, MessageCatalogue, testing::ValuesIn(kCatalogue));

class Catalogue : public testing::Test {
protected:
    void SetUp() override {
        g_config = UpgradeConfig{};
        SetLanguage(LANGUAGE_ENGLISH);
    }
};

TEST_F(Catalogue, JapaneseTextsAreCp932Bytes) {
    SetLanguage(LANGUAGE_JAPANESE);
    // 注意：
    EXPECT_EQ(GetMessageText(2), "\x92\x8D\x88\xD3\x81\x46");
    // 現在　選ばれているドライバー, with the full-width space 81 40
    EXPECT_EQ(GetMessageText(12),
              "\x8C\xBB\x8D\xDD\x81\x40\x91\x49\x82\xCE\x82\xEA\x82\xC4\x82\xA2\x82\xE9"
              "\x83\x68\x83\x89\x83\x43\x83\x6F\x81\x5B");
    // パーソナルコンピュータと...: ソ is 83 5C, a trail byte that is a backslash in ASCII
    EXPECT_EQ(GetMessageText(6).substr(0, 6), "\x83\x70\x81\x5B\x83\x5C");
    // メモリが不足しています。
    EXPECT_EQ(GetErrorText(ERR_NO_MEMORY, "x"),
              "\x83\x81\x83\x82\x83\x8A\x82\xAA\x95\x73\x91\xAB\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
              "\x82\xB7\x81\x42");
}

TEST_F(Catalogue, PlaceholdersTakeArgumentsUnchanged) {
    g_config.product = "QX %s 100%";
    g_config.version = "%d";
    EXPECT_EQ(GetMessageText(1), "Upgrade for the QX %s 100% V%d");
    SetLanguage(LANGUAGE_JAPANESE);
    g_config.product = "\x95\x5C";  // 表, its trail byte 5C
    EXPECT_EQ(GetMessageText(19).substr(0, 3), "\x95\x5C ");
}

TEST_F(Catalogue, EmptyValuesFillWithNothing) {
    g_config.product = "QX-9";
    EXPECT_EQ(GetMessageText(8), "Set the Host Select switch located on the back of the QX-9 to .");
    EXPECT_EQ(GetMessageText(1), "Upgrade for the QX-9 V");
    EXPECT_EQ(GetMessageText(27), "Copyright (C)  QUORIX Corporation. All rights reserved.");
}

TEST_F(Catalogue, PaidServiceOfferIsEmptyWithoutSecondContact) {
    g_config.support_info_1 = "QUORIX support";
    for (std::int16_t language : {LANGUAGE_ENGLISH, LANGUAGE_JAPANESE}) {
        SetLanguage(language);
        EXPECT_EQ(GetMessageText(32), "");
        EXPECT_NE(GetMessageText(31), "");
    }
}

TEST_F(Catalogue, ConfiguredTextsComeUnchangedUnderTheirIds) {
    LoadConfigText("language\tenglish\nfig1\tFirst % note\nfig11\tLast\n"
                   "download comment(1)\tHold A\ndownload comment(2)\tthen B\n",
                   LANGUAGE_ENGLISH);
    EXPECT_EQ(GetMessageText(35), "First % note");
    EXPECT_EQ(GetMessageText(45), "Last");
    for (int id = 36; id <= 44; ++id) EXPECT_EQ(GetMessageText(id), "") << id;
    EXPECT_EQ(GetMessageText(46), "Hold A\nthen B");
    SetLanguage(LANGUAGE_JAPANESE);
    EXPECT_EQ(GetMessageText(35), "First % note");
}

TEST_F(Catalogue, IdsOutsideTheTablesAreEmpty) {
    g_config.picture_list[0] = "a.bmp";
    for (std::int16_t language : {LANGUAGE_ENGLISH, LANGUAGE_JAPANESE}) {
        SetLanguage(language);
        for (int id : {-1, 0, 34, 47, 52, 1000}) EXPECT_EQ(GetMessageText(id), "") << id;
        for (int id : {-1, 0, 4, 5}) EXPECT_EQ(GetErrorText(id, "x.bin"), "") << id;
    }
}

// The warning after a failed transfer, added to the catalogue as id 53, as UTF-8: the product
// twice (CP932 in common.txt) and the reason, which keeps every character of a port's name.
TEST_F(Catalogue, TransferFailedTextNamesTheInstrumentAndTheReason) {
    LoadConfigText(kFilledConfig, LANGUAGE_ENGLISH);
    EXPECT_EQ(GetTransferFailedText("the JACK server stopped"),
              "The upgrade data may not have reached the QX-9 completely.\nReason: the JACK server stopped\n\n"
              "Answer the next question by what the LCD of the QX-9 shows.\nIf it shows an error, send the data "
              "again, starting from the Download Mode.");
    EXPECT_EQ(GetMessageText(TRANSFER_FAILED_ID),
              "The upgrade data may not have reached the QX-9 completely.\nReason: \n\n"
              "Answer the next question by what the LCD of the QX-9 shows.\nIf it shows an error, send the data "
              "again, starting from the Download Mode.");
    LoadConfigText(kFilledConfig, LANGUAGE_JAPANESE);
    SetLanguage(LANGUAGE_JAPANESE);
    g_config.product = "\x95\x5C";  // 表, its trail byte 5C
    EXPECT_EQ(GetTransferFailedText("Müller Synth:in への接続が外されました"),
              "バージョンアップデータが表に完全には送られていない可能性があります。\n原因：Müller Synth:in への接続が外"
              "されました\n\n次の質問には表 LCDの表示に従ってお答えください。\nエラーが表示されている場合は、Download "
              "modeへの移行からやり直して、もう一度送ってください。");
    EXPECT_EQ(Cp932ToUtf8(GetMessageText(TRANSFER_FAILED_ID)).substr(0, 9), "バージ");
    for (int id : {47, 52, LAST_MESSAGE_ID + 1}) EXPECT_EQ(GetMessageText(id), "") << id;
}

// The wizard closed while it sends (ids 92 to 94): the question names the instrument; the
// report after stopping gives the counts in their order in either language, then the advice
// that ends the failed transfer's warning too.
TEST_F(Catalogue, TransferStopTextsNameTheInstrumentTheCountsAndTheAdvice) {
    LoadConfigText(kFilledConfig, LANGUAGE_ENGLISH);
    EXPECT_EQ(GetTransferStopQuestionText(),
              "The upgrade data is still being sent to the QX-9.\nIf you close the program now, sending stops and the "
              "QX-9 may be left with an incomplete upgrade.\n\nStop sending and close the program?");
    EXPECT_EQ(GetTransferStoppedText(55, 300, 7535, 41100, LANGUAGE_ENGLISH),
              "Sending was stopped after 55 of 300 System Exclusive messages (7535 of 41100 bytes).\nThe QX-9 now "
              "holds an incomplete upgrade: send the data again, starting from the Download Mode.");
    EXPECT_EQ(GetMessageText(TRANSFER_STOPPED_ID),
              "Sending was stopped after  of  System Exclusive messages ( of  bytes).\nThe QX-9 now holds an "
              "incomplete upgrade: send the data again, starting from the Download Mode.");
    LoadConfigText(kFilledConfig, LANGUAGE_JAPANESE);
    SetLanguage(LANGUAGE_JAPANESE);
    EXPECT_EQ(GetTransferStopQuestionText(),
              "バージョンアップデータをQX-9に送信中です。\nここでプログラムを閉じると送信が中止され、QX-9のバージョンアップ"
              "が途中のままになることがあります。\n\n送信を中止してプログラムを閉じますか？");
    EXPECT_EQ(GetTransferStoppedText(55, 300, 7535, 41100, LANGUAGE_JAPANESE),
              "送信を中止しました。送ったSystem Exclusive Messageは55個（全300個）、7535バイト（全41100バイト）です。\n"
              "QX-9のバージョンアップは途中のままです。Download modeへの移行からやり直して、もう一度送ってください。");
}

// The note after a transfer that a service took over but cannot confirm (ids 54 and 55): the
// product twice, the service's own reason (PipeWire's or Wine's, never one for the other), and
// the output checked end to end when there is one, in both languages.
TEST_F(Catalogue, TransferUnconfirmedTextNamesTheInstrumentTheReasonAndTheCheckedOutput) {
    LoadConfigText(kFilledConfig, LANGUAGE_ENGLISH);
    const std::string wine = "Wine's MIDI driver took the data over but cannot confirm it";
    const std::string english =
        "The upgrade data was handed over, but it cannot be confirmed that the QX-9 received all of it.\n"
        "Reason: " + wine + "\n\n"
        "Answer the next question by what the LCD of the QX-9 shows.\nIf it shows an error, send the data again, "
        "starting from the Download Mode.";
    EXPECT_EQ(GetTransferUnconfirmedText(wine, ""), english);
    EXPECT_EQ(GetTransferUnconfirmedText("PipeWire took the data over", "ALSA: UM-2 MIDI 1 (24:0)"),
              "The upgrade data was handed over, but it cannot be confirmed that the QX-9 received all of it.\n"
              "Reason: PipeWire took the data over\n\n"
              "Answer the next question by what the LCD of the QX-9 shows.\nIf it shows an error, send the data again, "
              "starting from the Download Mode.\n\nA transfer checked end to end goes through the MIDI output "
              "\"ALSA: UM-2 MIDI 1 (24:0)\" of the same device; choose it when you send again.");
    EXPECT_EQ(GetMessageText(TRANSFER_UNCONFIRMED_ID), GetTransferUnconfirmedText("", ""));
    LoadConfigText(kFilledConfig, LANGUAGE_JAPANESE);
    SetLanguage(LANGUAGE_JAPANESE);
    EXPECT_EQ(GetTransferUnconfirmedText("WineのMIDIドライバーはデータを受け取りました", "ALSA: UM-2 MIDI 1 (24:0)"),
              "バージョンアップデータを送りましたが、QX-9に全て届いたかどうかは確認できません。\n"
              "原因：WineのMIDIドライバーはデータを受け取りました\n\n"
              "次の質問にはQX-9 LCDの表示に従ってお答えください。\nエラーが表示されている場合は、Download modeへの移行から"
              "やり直して、もう一度送ってください。\n\n送信を最後まで確認できるのは、同じ機器のMIDI出力「ALSA: UM-2 MIDI 1 "
              "(24:0)」です。やり直す際はMIDI出力の選択でこちらを選んでください。");
}

TEST_F(Catalogue, ErrorTextsNameTheFile) {
    EXPECT_EQ(GetErrorText(ERR_FILE_NOT_FOUND, "Common.txt"), "\"Common.txt\" file not found.");
    EXPECT_EQ(GetErrorText(ERR_OPEN_FAILED, "data\\up%s.bin"),
              "Failed to open \"data\\up%s.bin\" file.");
    EXPECT_EQ(GetErrorText(ERR_NO_MEMORY, "Common.txt"), "insufficient memory.");
    SetLanguage(LANGUAGE_JAPANESE);
    EXPECT_EQ(Cp932ToUtf8(GetErrorText(ERR_FILE_NOT_FOUND, "Common.txt")),
              "\"Common.txt\"ファイルがありません。");
    EXPECT_EQ(Cp932ToUtf8(GetErrorText(ERR_OPEN_FAILED, "up.bin")),
              "\"up.bin\"ファイルがオープンできません。");
    EXPECT_EQ(Cp932ToUtf8(GetErrorText(ERR_NO_MEMORY, "up.bin")), "メモリが不足しています。");
}

TEST(Language, SetLanguageTakesTheRemainderOfTwo) {
    SetLanguage(3);
    EXPECT_EQ(GetLanguage(), LANGUAGE_ENGLISH);
    EXPECT_FALSE(IsJapanese());
    SetLanguage(-2);
    EXPECT_EQ(GetLanguage(), LANGUAGE_JAPANESE);
    EXPECT_TRUE(IsJapanese());
    SetLanguage(-3);
    EXPECT_EQ(GetLanguage(), LANGUAGE_ENGLISH);
}

// Sets the three locale variables for one test and puts the old values back.
class LocaleEnvironment : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(kNames[i]);
            m_saved[i] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) {
            if (m_saved[i]) setenv(kNames[i], m_saved[i]->c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }
    void Set(const char* all, const char* messages, const char* lang) {
        const char* values[3] = {all, messages, lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) setenv(kNames[i], values[i], 1);
            else unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> m_saved[3];
};

TEST_F(LocaleEnvironment, FirstSetVariableDecides) {
    Set(nullptr, nullptr, "ja_JP.UTF-8");
    EXPECT_EQ(DetectSystemLanguage(), LANGUAGE_JAPANESE);
    Set(nullptr, "en_US.UTF-8", "ja_JP.UTF-8");
    EXPECT_EQ(DetectSystemLanguage(), LANGUAGE_ENGLISH);
    Set("ja_JP.SJIS", "en_US.UTF-8", "en_US.UTF-8");
    EXPECT_EQ(DetectSystemLanguage(), LANGUAGE_JAPANESE);
    Set("", "", "ja");
    EXPECT_EQ(DetectSystemLanguage(), LANGUAGE_JAPANESE);
}

TEST_F(LocaleEnvironment, EveryOtherSystemRunsInEnglish) {
    Set(nullptr, nullptr, nullptr);
    EXPECT_EQ(DetectSystemLanguage(), LANGUAGE_ENGLISH);
    for (const char* locale : {"C", "de_DE.UTF-8", "zh_CN", "JA_JP", "POSIX"}) {
        Set(nullptr, nullptr, locale);
        EXPECT_EQ(DetectSystemLanguage(), LANGUAGE_ENGLISH) << locale;
    }
}

TEST_F(LocaleEnvironment, SetLanguageMinusOneDetects) {
    Set("ja_JP.UTF-8", nullptr, nullptr);
    SetLanguage(-1);
    EXPECT_TRUE(IsJapanese());
    Set("en_GB.UTF-8", nullptr, nullptr);
    SetLanguage(-1);
    EXPECT_FALSE(IsJapanese());
}

}  // namespace
