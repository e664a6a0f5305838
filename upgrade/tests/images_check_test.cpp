// upgrade --check on images folders written by the test: a good folder that checks clean,
// a table of folders with one defect each and the findings each must give, all combinable
// defects in one folder (every finding still reported), and the demo folder. The pages are
// laid out with the page font measured on the offscreen platform, as the program does.
#include "app/upgrade_app.h"
#include "check/data_file_check.h"
#include "check/images_check.h"
#include "model/cp932.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"
#include "model/upgrade_data.h"
#include "transmit_data_maker.h"
#include "wizard/page_font.h"
#include "wizard/picture_store.h"
#include "wizard_bitmap_support.h"
#include "wizard_test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace transmit_data;

// An images folder as the test writes it: the lines of the two sections (without their
// "language" lines), lines before and after them, and the other files by name.
struct Folder {
    std::vector<std::string> before;
    std::vector<std::string> english;
    std::vector<std::string> japanese;
    std::vector<std::string> after;
    bool bJapaneseSection = true;
    std::map<std::string, Bytes> files;
    std::vector<std::string> folders;  // sub-folders to make, also where a file is expected
    std::vector<std::string> pipes;    // named pipes to make
};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Two messages half a second apart, then the end of the track.
Bytes GoodTrack() { return Join({SysExEvent(0, SysExData(20)), SysExEvent(96, SysExData(20)), EndOfTrackEvent(0)}); }

// The page font as the wizard measures it, on the offscreen platform.
const CTextMeasure& PageFont() {
    static const CPageFontMeasure measure;
    return measure;
}

Folder GoodFolder() {
    Folder folder;
    folder.english = {
        "data\tSMF",         "product\tDemo-7D",  "version\t1.00",
        "host select\texist", "time(end)\t3",      "download mode\tmanual",
        "check message\tF0 7D 10 01 F7", "connect bmp\ta.bmp", "host select bmp\ta.bmp",
        "download (1)bmp\ta.bmp", "data file\tupgrade.mid",
    };
    folder.japanese = folder.english;
    folder.files["a.bmp"] = MakeSolidBitmap(40, 20, 0x336699);
    folder.files["upgrade.mid"] = MidiFile(GoodTrack());
    return folder;
}

// Line numbers of the good folder: "language\tenglish" is line 1, so english key i (from 0)
// is on line i + 2; "language\tjapanese" is line 13 and japanese key i on line i + 14.
std::vector<std::string>::iterator FindKey(std::vector<std::string>& section, const std::string& key) {
    return std::find_if(section.begin(), section.end(),
                        [&](const std::string& line) { return line.starts_with(key + "\t"); });
}

void SetKey(std::vector<std::string>& section, const std::string& key, const std::string& value) {
    *FindKey(section, key) = key + "\t" + value;
}

void AddAfterKey(std::vector<std::string>& section, const std::string& key, const std::string& line) {
    section.insert(FindKey(section, key) + 1, line);
}

void RemoveKey(std::vector<std::string>& section, const std::string& key) { section.erase(FindKey(section, key)); }

// Adds a picture to the "connect bmp" list of both sections.
void ListPicture(Folder& folder, const std::string& name) {
    AddAfterKey(folder.english, "connect bmp", "\t" + name);
    AddAfterKey(folder.japanese, "connect bmp", "\t" + name);
}

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string CommonText(const Folder& folder) {
    std::string text;
    auto add = [&text](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) text += line + "\r\n";
    };
    add(folder.before);
    text += "language\tenglish\r\n";
    add(folder.english);
    if (folder.bJapaneseSection) {
        text += "language\tjapanese\r\n";
        add(folder.japanese);
    }
    add(folder.after);
    return text;
}

struct Expected {
    Severity severity;
    std::string file;
    PlaceKind placeKind;
    std::uint64_t nPlace;
    std::string text;  // a part of the finding's text
    unsigned languages = LANGUAGE_BITS_NONE;
};

constexpr Severity E = Severity::ERROR;
constexpr Severity W = Severity::WARNING;
constexpr PlaceKind NONE = PlaceKind::NONE;
constexpr PlaceKind LINE = PlaceKind::LINE;
constexpr PlaceKind BYTE = PlaceKind::BYTE;
constexpr unsigned EN = LanguageBit(LANGUAGE_ENGLISH);
constexpr unsigned JA = LanguageBit(LANGUAGE_JAPANESE);
constexpr unsigned BOTH = LANGUAGE_BITS_BOTH;

struct DefectCase {
    const char* name;
    std::function<void(Folder&)> apply;
    std::vector<Expected> expected;
    bool bCombines;  // can stand in one folder with the other combining defects
    std::optional<std::uint32_t> nScheduleMs = std::nullopt;  // the schedule's length, where the case is about it
};

void PrintTo(const DefectCase& c, std::ostream* os) { *os << c.name; }

std::string Describe(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& finding : findings)
        text += std::string(finding.severity == Severity::ERROR ? "  error: " : "  warning: ") + FormatFinding(finding) +
                "\n";
    return text;
}

bool Matches(const Finding& finding, const Expected& expected, bool bExactPlace) {
    return finding.severity == expected.severity && finding.file == expected.file &&
           finding.text.find(expected.text) != std::string::npos &&
           (!bExactPlace || (finding.placeKind == expected.placeKind && finding.nPlace == expected.nPlace &&
                             finding.languages == expected.languages));
}

// Every expected finding is there, each matched once, and there is nothing else.
void ExpectFindings(const ImagesCheckReport& report, const std::vector<Expected>& expected, bool bExactPlace) {
    std::vector<Finding> left = report.findings.Sorted();
    const std::string all = Describe(left);
    for (const Expected& e : expected) {
        const auto it = std::find_if(left.begin(), left.end(), [&](const Finding& f) { return Matches(f, e, bExactPlace); });
        if (it == left.end()) {
            ADD_FAILURE() << "missing: " << e.file << " " << (e.placeKind == LINE ? "line " : "at ") << e.nPlace << ": "
                          << e.text << "\nfindings:\n" << all;
            continue;
        }
        left.erase(it);
    }
    EXPECT_TRUE(left.empty()) << "unexpected:\n" << Describe(left);
}

class ImagesCheck : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("images_check_test_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Write(const Folder& folder, bool bWithCommon = true) {
        for (const std::string& sub : folder.folders) fs::create_directories(m_dir / sub);
        if (bWithCommon) {
            const std::string text = CommonText(folder);
            ASSERT_TRUE(WriteFile((m_dir / "common.txt").string(), Bytes(text.begin(), text.end())));
        }
        for (const auto& [name, bytes] : folder.files) ASSERT_TRUE(WriteFile((m_dir / name).string(), bytes));
        for (const std::string& pipe : folder.pipes) ASSERT_EQ(::mkfifo((m_dir / pipe).c_str(), 0600), 0);
    }

    ImagesCheckReport Check() { return CheckImagesFolder(m_dir.string(), PageFont()); }

    fs::path m_dir;
};

TEST_F(ImagesCheck, GoodFolderChecksCleanAndLeavesTheConfigurationAsItWas) {
    Write(GoodFolder());
    g_config = UpgradeConfig{};
    g_config.product = "kept";
    SetLanguage(LANGUAGE_JAPANESE);
    const ImagesCheckReport report = Check();
    ExpectFindings(report, {}, true);
    EXPECT_EQ(GetImagesCheckStatus(report), 0);
    EXPECT_EQ(g_config.product, "kept");
    EXPECT_EQ(GetLanguage(), LANGUAGE_JAPANESE);

    ASSERT_EQ(report.dataFiles.size(), 1u);
    const DataFileSummary& data = report.dataFiles[0];
    EXPECT_EQ(data.nMessages, 2u);
    EXPECT_EQ(data.nBytes, 42u);           // F0 and 20 data bytes, twice
    EXPECT_EQ(data.nScheduleMs, 500u);     // 96 ticks at 500000 µs per quarter note and 24 clocks
    EXPECT_EQ(data.nCableUs, 13440u);      // 42 bytes of 320 µs
    EXPECT_FALSE(data.longestBacklog.has_value());

    // The 40 x 20 picture fits every slot it is listed for, in both languages.
    ASSERT_EQ(report.pictures.size(), 1u);
    EXPECT_EQ(report.pictures[0].drawings.size(), 6u);
    for (const PictureDrawing& drawing : report.pictures[0].drawings) {
        EXPECT_EQ(drawing.drawn.Width(), 40) << "page " << drawing.nPage;
        EXPECT_EQ(drawing.drawn.Height(), 20) << "page " << drawing.nPage;
    }
}

TEST_F(ImagesCheck, MissingCommonTxtIsTheOnlyFinding) {
    Write(GoodFolder(), false);
    const ImagesCheckReport report = Check();
    ExpectFindings(report, {{E, "common.txt", NONE, 0, "the file is not found"}}, true);
    EXPECT_EQ(GetImagesCheckStatus(report), 1);
}

TEST_F(ImagesCheck, DemoFolderChecksClean) {
    const ImagesCheckReport report = CheckImagesFolder(UPGRADE_DEMO_IMAGES_DIR, PageFont());
    ExpectFindings(report, {}, true);
    EXPECT_EQ(GetImagesCheckStatus(report), 0);
    ASSERT_EQ(report.dataFiles.size(), 1u);
    EXPECT_EQ(report.dataFiles[0].nMessages, 300u);
    EXPECT_EQ(report.pictures.size(), 12u);
}

// A track of three 2000-byte messages due at once: 0.64 s each on the cable.
Bytes BurstTrack() {
    return Join({SysExEvent(0, SysExData(1999)), SysExEvent(0, SysExData(1999)), SysExEvent(0, SysExData(1999)),
                 EndOfTrackEvent(0)});
}

Bytes WithoutF7(Bytes data) {
    data.back() = 0x01;
    return data;
}

// The picture of 8 bits with only the first nEntries of its colour table and its pixels right
// behind them, its headers saying so, as some editors save a picture of few colours.
Bytes WithColourTableOf(const Bytes& picture, std::uint32_t nEntries) {
    Bytes shorter(picture.begin(), picture.begin() + 54 + 4 * nEntries);
    shorter.insert(shorter.end(), picture.begin() + 54 + 4 * 256, picture.end());
    Put32(shorter, 2, static_cast<std::uint32_t>(shorter.size()));
    Put32(shorter, 10, 54 + 4 * nEntries);
    Put32(shorter, 46, nEntries);
    return shorter;
}

Bytes WithByte90(Bytes data) {
    data[3] = 0x90;
    return data;
}

// A System Exclusive event behind a delta time written out byte by byte.
Bytes SysExEventAfter(const Bytes& delta, const Bytes& data) {
    const Bytes event = SysExEvent(0, data);
    return Join({delta, Bytes(event.begin() + 1, event.end())});
}

// The byte of the first event of a MIDI file's first track: header 14, chunk tag and length 8.
constexpr std::uint64_t FIRST_EVENT = 22;

const std::vector<DefectCase>& DefectCases() {
    static const std::vector<DefectCase> cases = {
        // common.txt: keys and lines
        {"UnknownKeyNamesTheNearestKnownKey",
         [](Folder& f) { AddAfterKey(f.english, "download mode", "dowload mode\tmanual"); },
         {{W, "common.txt", LINE, 8, "unknown key \"dowload mode\" (did you mean \"download mode\"?)"}}, true},
        {"UnknownKeyFarFromAnyKnownKey", [](Folder& f) { AddAfterKey(f.english, "version", "colour\tred"); },
         {{W, "common.txt", LINE, 5, "unknown key \"colour\": its value"}}, true},
        {"LineLongerThanAPieceGoesOnAsALineOfItsOwn",
         [](Folder& f) { SetKey(f.english, "product", std::string(600, 'A')); },
         // "product", TAB and 535 letters fill the first piece; the other 65 become a key.
         {{W, "common.txt", LINE, 3, "from byte 544 on it is read as a line of its own with the key \"AAAA"}}, true},
        {"ContinuationLineAfterANumberIsDropped",
         [](Folder& f) { AddAfterKey(f.english, "time(end)", "\tmore"); },
         {{W, "common.txt", LINE, 7, "\"more\" has nothing to continue and is dropped: it follows \"time(end)\""}},
         true},
        {"ContinuationLineAfterTheLanguageLineIsDropped",
         [](Folder& f) { f.japanese.insert(f.japanese.begin(), "\tstray"); },
         {{W, "common.txt", LINE, 14, "it follows the section's \"language\" line"}}, false},
        // Blanks are read from the front, character by character, as the parser reads them:
        // "ａ@" (82 81 40) ends in no full-width space (81 40), "　" (81 40) is one.
        {"UnknownKeyEndingInAFullWidthLetterAndAnAt",
         [](Folder& f) { AddAfterKey(f.english, "version", "data\x82\x81@\tSMF"); },
         {{W, "common.txt", LINE, 5, "unknown key \"dataａ@\": its value and continuation lines are not read"}}, true},
        {"UnknownKeyEndingInAFullWidthSpace",
         [](Folder& f) { AddAfterKey(f.english, "version", "data\x81@\tSMF"); },
         {{W, "common.txt", LINE, 5, "unknown key \"data　\" (did you mean \"data\"?)"}}, true},
        {"HostSelectValueEndingInAFullWidthSpaceReadsAsNo",
         [](Folder& f) { SetKey(f.english, "host select", "exist\x81@"); },
         {{W, "common.txt", LINE, 5, "the value \"exist　\" of \"host select\" reads as no"},
          {W, "common.txt", LINE, 10, "the pictures of \"host select bmp\" are never shown: the english section makes "
                                     "the wizard skip page 3"}},
         false},
        {"HostSelectValueEndingInAFullWidthLetterAndAnAtReadsAsNo",
         [](Folder& f) { SetKey(f.english, "host select", "exist\x82\x81@"); },
         {{W, "common.txt", LINE, 10, "the pictures of \"host select bmp\" are never shown: the english section makes "
                                     "the wizard skip page 3"}},
         false},
        {"KeySetTwice", [](Folder& f) { AddAfterKey(f.english, "version", "version\t2.00"); },
         {{W, "common.txt", LINE, 5, "the key \"version\" is set again (first on line "}}, true},
        {"KeyInOneSectionOnly", [](Folder& f) { f.english.push_back("fig1\tMind the cable."); },
         {{W, "common.txt", LINE, 13, "the key \"fig1\" is set in the english section but not in the japanese one"}},
         true},
        {"KeyBeforeTheFirstSection", [](Folder& f) { f.before.push_back("product\tNobody"); },
         {{W, "common.txt", LINE, 1, "comes before the first \"language\" line and is never read"}}, true},
        {"SectionOfAnUnknownLanguage",
         [](Folder& f) { f.after = {"language\tfrench", "product\tModele"}; },
         {{W, "common.txt", LINE, 25, "the language \"french\" is neither english nor japanese"}}, true},
        {"CapitalisedLanguageKeyStartsNoSection",
         [](Folder& f) { f.before = {"Language\tenglish", "product\tOther"}; },
         {{W, "common.txt", LINE, 1, "the key \"Language\" is not \"language\""},
          {W, "common.txt", LINE, 2, "comes before the first \"language\" line"}},
         false},
        {"MissingSection", [](Folder& f) { f.bJapaneseSection = false; },
         {{E, "common.txt", NONE, 0, "no \"language\" line starts a japanese section"}}, false},
        // text that is not in the Japanese Windows code page
        {"ConfigSavedAsUtf8", [](Folder& f) { SetKey(f.japanese, "product", "\xE3\x83\x87\xE3\x83\xA2"); },
         {{W, "common.txt", LINE, 15,
           "the file reads as UTF-8, not in the Japanese Windows code page (CP932) that the wizard reads: its "
           "texts other than ASCII show garbled"}},
         false},
        {"LoneLeadByte", [](Folder& f) { SetKey(f.english, "product", "Demo-7D\x83"); },
         {{W, "common.txt", LINE, 3,
           "byte 8 of the value of \"product\" (83) forms no character of the Japanese Windows code page (CP932): it "
           "shows as a replacement mark and takes the character after it along"}},
         false},
        {"ByteOrderMark", [](Folder& f) { f.before = {"\xEF\xBB\xBFlanguage\tenglish"}; },
         {{W, "common.txt", LINE, 1,
           "the file starts with a UTF-8 byte-order mark (EF BB BF), which the parser reads as part of line 1: "
           "its \"language\" starts no section"}},
         false},
        // numbers and switches that read otherwise than they look
        {"NumberWithAUnit", [](Folder& f) { SetKey(f.english, "time(end)", "3s"); },
         {{W, "common.txt", LINE, 6, "the value \"3s\" of \"time(end)\" reads as the number 3"}}, true},
        {"EndTimeOfYears", [](Folder& f) { SetKey(f.english, "time(end)", "99999999999"); },
         {{W, "common.txt", LINE, 6,
           "the end time \"99999999999\" reads as 2147483647 s: page 9 waits 68.0 years after the transfer before "
           "the wizard goes on"}},
         false},
        {"NegativeEndTime",
         [](Folder& f) {
             SetKey(f.english, "time(end)", "-5");
             SetKey(f.japanese, "time(end)", "-5");
         },
         {{W, "common.txt", LINE, 6, "is negative"}, {W, "common.txt", LINE, 18, "is negative"}}, false},
        {"SwitchWithACapital", [](Folder& f) { SetKey(f.english, "host select", "Exist"); },
         {{W, "common.txt", LINE, 5, "the value \"Exist\" of \"host select\" reads as no"},
          {W, "common.txt", LINE, 10, "the pictures of \"host select bmp\" are never shown: the english section"}},
         true},
        {"ModeWordWithACapital", [](Folder& f) { SetKey(f.english, "download mode", "Manual"); },
         {{W, "common.txt", LINE, 7, "is neither \"manual\" nor \"auto\": the download mode stays auto"},
          {W, "common.txt", LINE, 11, "the pictures of \"download (1)bmp\" are never shown"}},
         true},
        // caution notes that no page shows
        {"CautionNoteThatNoPageShows",
         [](Folder& f) {
             f.english.push_back("fig11\tNever seen.");
             f.japanese.push_back("fig11\tNever seen.");
         },
         {{W, "common.txt", LINE, 13, "the caution note \"fig11\" is shown on no page of the wizard"},
          {W, "common.txt", LINE, 26, "the caution note \"fig11\" is shown on no page of the wizard"}},
         true},
        // Six lines grow the note 3 lines (39 pixels) upward from 202: its top at 163 is above
        // the bottom (195) of the buttons of page 2, shown for two pictures.
        {"CautionNoteUnderTheButtons",
         [](Folder& f) {
             ListPicture(f, "a.bmp");
             for (std::vector<std::string>* section : {&f.english, &f.japanese}) {
                 section->push_back("fig2\tOne.");
                 for (const char* line : {"\tTwo.", "\tThree.", "\tFour.", "\tFive.", "\tSix."})
                     section->push_back(line);
             }
         },
         {{W, "common.txt", LINE, 14,
           "the caution note \"fig2\" has 6 lines: grown upward from its box of 3, it runs under the \"<<\" "
           "button of page 2, which hides part of it"},
          {W, "common.txt", LINE, 33,
           "the caution note \"fig2\" has 6 lines: grown upward from its box of 3, it runs under the \"<<\" "
           "button of page 2, which hides part of it"}},
         false},
        // One line of 242 characters wraps to 4 lines in the box of 3 (39 pixels), 408 pixels
        // wide in English and 434 in Japanese: the box grows only for line feeds.
        {"CautionNoteWiderThanItsBox",
         [](Folder& f) {
             for (std::vector<std::string>* section : {&f.english, &f.japanese})
                 section->push_back("fig2\tBefore you go on, make sure that the cable from the computer's MIDI OUT "
                                    "reaches the MIDI IN of the instrument and not its MIDI THRU, and that nothing "
                                    "else sends to it meanwhile, since a stray message would stop the instrument's "
                                    "download mode.");
         },
         {{W, "common.txt", LINE, 13,
           "the caution note \"fig2\" wraps to 4 lines at the width of its box on page 2 in english, which shows 3: "
           "its last line is cut off"},
          {W, "common.txt", LINE, 26,
           "the caution note \"fig2\" wraps to 4 lines at the width of its box on page 2 in japanese, which shows 3: "
           "its last line is cut off"}},
         false},
        {"CautionNoteOnASkippedPage",
         [](Folder& f) {
             SetKey(f.english, "download mode", "auto");
             f.english.push_back("fig7\tHold EXIT.");
             f.japanese.push_back("fig7\tHold EXIT.");
         },
         {{W, "common.txt", LINE, 11, "the pictures of \"download (1)bmp\" are never shown: the english section"},
          {W, "common.txt", LINE, 13,
           "the caution note \"fig7\" is never shown: the english section makes the wizard skip page 7 "
           "(\"download mode\" is auto)"}},
         false},
        // the check message
        {"CheckMessageInSmallLetters", [](Folder& f) { SetKey(f.english, "check message", "F0 7d 10 01 F7"); },
         {{E, "common.txt", LINE, 8, "\"7d\" at column 4 is read as the byte 9D, not 7D"},
          {E, "common.txt", LINE, 8, "(F0 9D 10 01 F7) is no complete System Exclusive message and is never sent"}},
         true},
        {"CheckMessageWithoutSeparators", [](Folder& f) { SetKey(f.english, "check message", "F07D1001F7"); },
         {{E, "common.txt", LINE, 8, "the digit '7' at column 3 is skipped"},
          {E, "common.txt", LINE, 8, "the digit '0' at column 6 is skipped"},
          {E, "common.txt", LINE, 8, "\"7\" at the end is no whole pair"},
          {E, "common.txt", LINE, 8, "(F0 D1 01) is no complete System Exclusive message"}},
         false},
        {"CheckMessageWithoutF7", [](Folder& f) { SetKey(f.english, "check message", "F0 7D 10 01"); },
         {{E, "common.txt", LINE, 8, "is never sent: it must end with F7"}}, false},
        {"CheckMessageMissing", [](Folder& f) { RemoveKey(f.english, "check message"); },
         {{E, "common.txt", NONE, 0, "the english section sets no \"check message\""},
          {W, "common.txt", LINE, 19, "\"check message\" is set in the japanese section but not in the english one"}},
         false},
        // files that start-up would fail on
        {"MissingPicture", [](Folder& f) { AddAfterKey(f.english, "connect bmp", "\tmissing.bmp"); },
         {{E, "missing.bmp", NONE, 0, "the file is not found", EN}}, true},
        {"PictureThatIsAFolder",
         [](Folder& f) {
             f.folders.push_back("dir.bmp");
             ListPicture(f, "dir.bmp");
         },
         {{E, "dir.bmp", NONE, 0, "the file cannot be opened", BOTH}}, true},
        {"PictureThatIsANamedPipe",
         [](Folder& f) {
             f.pipes.push_back("pipe.bmp");
             ListPicture(f, "pipe.bmp");
         },
         {{E, "pipe.bmp", NONE, 0, "pipe.bmp: a named pipe, not a file): the wizard does not start", BOTH}}, true},
        // the names of common.txt as start-up resolves them: folders after a backslash, case
        // ignored when the name does not exist as written, but never a choice between two
        {"PictureInASubFolderOfAnotherCase",
         [](Folder& f) {
             f.folders.push_back("sub");
             f.files["sub/pic.bmp"] = MakeSolidBitmap(40, 20, 0x112233);
             ListPicture(f, "SUB\\Pic.BMP");
         },
         {}, true},
        {"ExactNameWinsOverOneOfAnotherCase",
         [](Folder& f) {
             f.files["b.bmp"] = MakeSolidBitmap(40, 20, 0x112233);
             f.files["B.bmp"] = MakeSolidBitmap(40, 20, 0x112233);
             ListPicture(f, "B.bmp");
         },
         {}, false},
        {"TwoNamesOfAnotherCaseAreNotFound",
         [](Folder& f) {
             f.files["c.bmp"] = MakeSolidBitmap(40, 20, 0x112233);
             f.files["C.bmp"] = MakeSolidBitmap(40, 20, 0x112233);
             ListPicture(f, "c.BMP");
         },
         {{E, "c.BMP", NONE, 0, "2 names match it when case is ignored (C.bmp, c.bmp), so none is taken", BOTH}},
         true},
        {"EmptyPictureEntry",
         [](Folder& f) {
             SetKey(f.japanese, "connect bmp", "");
             AddAfterKey(f.japanese, "connect bmp", "\ta.bmp");
         },
         {{E, "common.txt", LINE, 21, "entry 1 of \"connect bmp\" in the japanese section is empty"}}, false},
        {"MissingDataFile", [](Folder& f) { SetKey(f.japanese, "data file", "absent.mid"); },
         {{E, "absent.mid", NONE, 0, "the file is not found", JA}}, false},
        {"NoDataFileKey",
         [](Folder& f) {
             RemoveKey(f.english, "data file");
             RemoveKey(f.japanese, "data file");
         },
         {{E, "common.txt", NONE, 0, "the english section names no \"data file\""},
          {E, "common.txt", NONE, 0, "the japanese section names no \"data file\""}},
         false},
        // pictures that draw otherwise than they look
        {"PictureCutShort",
         [](Folder& f) {
             Bytes cut = MakeSolidBitmap(40, 20, 0x112233);
             cut.resize(cut.size() - 1);
             f.files["cut.bmp"] = cut;
             ListPicture(f, "cut.bmp");
         },
         // 20 rows of 40 × 3 bytes from byte 54 on: 2400 bytes, one more than the file has.
         {{W, "cut.bmp", NONE, 0,
           "the picture draws blank: it is cut short: its 20 rows of 120 bytes need 2400 bytes from byte 54 on, "
           "but the file has only 2399 there",
           BOTH}},
         true},
        {"PictureCutInsideItsColourTable",
         [](Folder& f) {
             Bytes cut = MakeBitmap(40, 20, 8, {0x000000, 0xFFFFFF}, [](int x, int) { return x % 2; });
             cut.resize(54 + 400);
             f.files["table.bmp"] = cut;
             ListPicture(f, "table.bmp");
         },
         {{W, "table.bmp", NONE, 0,
           "the picture draws blank: it is cut short: its colour table of 256 colours needs 1024 bytes from byte 54 "
           "on, but the file has only 400 there",
           BOTH}},
         true},
        // Each row one run and an end of line, 4 bytes: the stream cut after 8 of the 20 rows.
        {"RunLengthPictureCutShort",
         [](Folder& f) {
             Bytes cut = MakeCodedBitmap(40, 20, 8, Coding::RLE8, {0x000000, 0xFFFFFF}, [](int, int y) { return y % 2; });
             cut.resize(1078 + 8 * 4);
             f.files["rle.bmp"] = cut;
             ListPicture(f, "rle.bmp");
         },
         {{W, "rle.bmp", NONE, 0,
           "the picture's RLE8 data ends after 8 of its 20 rows, without its end mark: only its bottom 8 rows are "
           "drawn",
           BOTH}},
         true},
        {"CompressedPictureStoredTopDown",
         [](Folder& f) {
             Bytes picture = MakeBitmap(40, 20, 8, {0x000000, 0xFFFFFF}, [](int x, int) { return x % 2; });
             Put32(picture, 22, static_cast<std::uint32_t>(-20));
             Put32(picture, 30, 1);  // RLE8
             f.files["topdown.bmp"] = picture;
             ListPicture(f, "topdown.bmp");
         },
         {{W, "topdown.bmp", NONE, 0, "draws blank: it is stored top-down and compressed (8 bits per pixel with "
                                      "compression 1)", BOTH}},
         true},
        {"PictureOf2Bits",
         [](Folder& f) {
             Bytes picture = MakeSolidBitmap(40, 20, 0x112233);
             picture[28] = 2;
             f.files["deep.bmp"] = picture;
             ListPicture(f, "deep.bmp");
         },
         {{W, "deep.bmp", NONE, 0, "the drawing does not take 2 bits per pixel with compression 0", BOTH}}, true},
        {"PictureWithAnInformationHeaderOf64Bytes",
         [](Folder& f) {
             Bytes picture = MakeSolidBitmap(40, 20, 0x112233);
             Put32(picture, 14, 64);
             f.files["os2.bmp"] = picture;
             ListPicture(f, "os2.bmp");
         },
         {{W, "os2.bmp", NONE, 0, "its information header has 64 bytes; only 40, 108 and 124 are read", BOTH}}, true},
        // Stored top-down and uncompressed, it draws like any other.
        {"PictureStoredTopDownDraws",
         [](Folder& f) {
             Bytes picture = MakeSolidBitmap(40, 20, 0x112233);
             Put32(picture, 22, static_cast<std::uint32_t>(-20));
             f.files["down.bmp"] = picture;
             ListPicture(f, "down.bmp");
         },
         {}, true},
        {"PictureWithAShortColourTable",
         [](Folder& f) {
             Bytes picture = MakeBitmap(40, 20, 8, {0x000000, 0xFFFFFF}, [](int x, int) { return x % 2; });
             Put32(picture, 10, 54 + 4 * 16);  // rows right after 16 colours, as a viewer reads them
             f.files["short.bmp"] = picture;
             ListPicture(f, "short.bmp");
         },
         {{W, "short.bmp", NONE, 0, "pixels start at byte 118, but they are drawn from byte 1078", BOTH}}, true},
        // All 64 rows of 128 bytes are there, right behind 252 colours: taken from behind 256
        // they lack 16 bytes, so the slot stays blank.
        {"ColourTableOf252EntriesDrawsBlank",
         [](Folder& f) {
             f.files["fewer.bmp"] =
                 WithColourTableOf(MakeBitmap(128, 64, 8, {0x000000, 0xFFFFFF}, [](int x, int) { return x % 2; }), 252);
             ListPicture(f, "fewer.bmp");
         },
         {{W, "fewer.bmp", NONE, 0,
           "the picture draws blank: its colour table has 252 entries and its pixels start at byte 1062, but they "
           "are drawn from byte 1078, right behind a full colour table of 256 entries; save it with a full colour "
           "table",
           BOTH}},
         true},
        // The same short table where the file goes on long enough for the rows taken from
        // behind 256 colours: it draws, from the wrong bytes.
        {"ColourTableOf16EntriesDrawsShifted",
         [](Folder& f) {
             Bytes picture =
                 WithColourTableOf(MakeBitmap(40, 20, 8, {0x000000, 0xFFFFFF}, [](int x, int) { return x % 2; }), 16);
             picture.resize(picture.size() + 4 * 240);
             f.files["sixteen.bmp"] = picture;
             ListPicture(f, "sixteen.bmp");
         },
         {{W, "sixteen.bmp", NONE, 0,
           "the picture shows shifted or wrong colours: its colour table has 16 entries and its pixels start at "
           "byte 118, but they are drawn from byte 1078, right behind a full colour table of 256 entries; save it "
           "with a full colour table",
           BOTH}},
         true},
        // A full table, then 16 bytes of gap before the pixels (the file header says so).
        {"PixelsAfterAGapBehindTheColourTable",
         [](Folder& f) {
             const Bytes full = MakeBitmap(40, 20, 8, {0x000000, 0xFFFFFF}, [](int x, int) { return x % 2; });
             Bytes picture =
                 Join({Bytes(full.begin(), full.begin() + 1078), Bytes(16), Bytes(full.begin() + 1078, full.end())});
             Put32(picture, 10, 1078 + 16);
             f.files["gap.bmp"] = picture;
             ListPicture(f, "gap.bmp");
         },
         {{W, "gap.bmp", NONE, 0,
           "the picture shows shifted or wrong colours: its pixels start at byte 1094, but they are drawn from "
           "byte 1078, right behind a full colour table; save it with its pixels right behind a full colour table",
           BOTH}},
         true},
        {"DownloadCommentLeavesTheSlotNoRoom",
         [](Folder& f) {
             // Seven more lines than the first slot of the download-mode page is high.
             for (std::vector<std::string>* section : {&f.english, &f.japanese}) {
                 section->push_back("download comment(1)\tHold EXIT.");
                 for (int i = 0; i < 7; ++i) section->push_back("\tand more.");
             }
         },
         {{W, "a.bmp", NONE, 0, "the picture draws nothing: its slot on page 7 has no room left", BOTH}}, true},
        // the data file: the container
        {"EmptyDataFile", [](Folder& f) { f.files["upgrade.mid"] = {}; },
         {{E, "upgrade.mid", NONE, 0, "the file is empty", BOTH}}, false},
        {"DataFileOfTheOtherContainer",
         [](Folder& f) {
             SetKey(f.english, "data", "smf");
             SetKey(f.japanese, "data", "smf");
         },
         {{E, "upgrade.mid", NONE, 0, "starts with \"MThd\", not \"NZem\": the key \"data\" of common.txt is \"smf\"",
           BOTH}},
         false},
        {"TrackLongerThanTheFile",
         [](Folder& f) { f.files["upgrade.mid"].resize(f.files["upgrade.mid"].size() - 2); },
         {{E, "upgrade.mid", BYTE, 14, "track chunk 1 of 1 gives a length of 50 bytes, but the file has only 48 after it", BOTH}},
         false},
        {"TwoTracks",
         [](Folder& f) {
             Bytes& file = f.files["upgrade.mid"];
             file[11] = 2;
             file = Join({file, {'M', 'T', 'r', 'k', 0, 0, 0, 4}, EndOfTrackEvent(0)});
         },
         {{W, "upgrade.mid", NONE, 0, "the file has 2 tracks: only the first is sent", BOTH}}, false},
        {"BytesAfterTheLastTrack", [](Folder& f) { f.files["upgrade.mid"].push_back(0); },
         {{W, "upgrade.mid", BYTE, 72, "1 bytes after the last track chunk are ignored", BOTH}}, false},
        // the data file: the walk of the first track
        {"StatusOfNoKnownSize",
         [](Folder& f) {
             f.files["upgrade.mid"] = MidiFile(Join({SysExEvent(0, SysExData(20)), {0x00, 0xF4}, EndOfTrackEvent(0)}));
         },
         // The bad event follows the first message: 1 + 1 + 1 + 20 bytes after the first event.
         {{E, "upgrade.mid", BYTE, FIRST_EVENT + 23, "the status F4, which has no size in a track", BOTH}}, false},
        {"EventRunningPastTheTrack",
         [](Folder& f) { f.files["upgrade.mid"] = MidiFile(Join({SysExEvent(0, SysExData(20)), {0x00, 0x90, 0x3C}})); },
         {{E, "upgrade.mid", BYTE, FIRST_EVENT + 23, "the status 90 that does not fit", BOTH}}, false},
        {"DataByteWithoutAnyStatus",
         [](Folder& f) { f.files["upgrade.mid"] = MidiFile(Join({{0x00, 0x3C, 0x40}, GoodTrack()})); },
         {{E, "upgrade.mid", BYTE, FIRST_EVENT, "an event without a status byte", BOTH},
          {E, "upgrade.mid", NONE, 0, "the first track holds no System Exclusive message", BOTH}},
         false},
        {"SysExWithoutF7",
         [](Folder& f) {
             f.files["upgrade.mid"] = MidiFile(Join({SysExEvent(0, WithoutF7(SysExData(20))), EndOfTrackEvent(0)}));
         },
         {{E, "upgrade.mid", BYTE, FIRST_EVENT, "message 1 does not end in F7 (its last byte is 01)", BOTH}}, false},
        {"SysExCarryingAStatusByte",
         [](Folder& f) {
             f.files["upgrade.mid"] = MidiFile(Join({SysExEvent(0, WithByte90(SysExData(20))), EndOfTrackEvent(0)}));
         },
         // F0 and its length take 3 bytes after the delta time: data byte 3 is at event + 3 + 3.
         {{E, "upgrade.mid", BYTE, FIRST_EVENT, "carries 1 byte(s) of 80 or more, the first (90) at byte 28", BOTH}},
         false},
        {"NoEndOfTrack",
         [](Folder& f) { f.files["upgrade.mid"] = MidiFile(SysExEvent(0, SysExData(20))); },
         {{W, "upgrade.mid", BYTE, FIRST_EVENT + 23, "the first track has no end-of-track event", BOTH}}, false},
        {"BytesAfterTheEndOfTrack",
         [](Folder& f) { f.files["upgrade.mid"] = MidiFile(Join({GoodTrack(), SysExEvent(0, SysExData(20))})); },
         {{W, "upgrade.mid", BYTE, FIRST_EVENT + 50, "23 bytes of the first track follow its end-of-track event", BOTH}},
         false},
        {"NoSysExAtAll", [](Folder& f) { f.files["upgrade.mid"] = MidiFile(EndOfTrackEvent(0)); },
         {{E, "upgrade.mid", NONE, 0, "the first track holds no System Exclusive message", BOTH}}, false},
        {"TempoChangeAfterTheFirstMessage",
         [](Folder& f) {
             f.files["upgrade.mid"] = MidiFile(Join({SysExEvent(0, SysExData(20)), TempoEvent(96, 1000000),
                                                     SysExEvent(0, SysExData(20)), EndOfTrackEvent(0)}));
         },
         // 96 ticks are 0.5 s at the start tempo and 1 s at the new one.
         {{W, "upgrade.mid", BYTE, FIRST_EVENT + 23,
           "a set-tempo event (1000000 µs per quarter note) after message 1: the transmitter rescales the whole song "
           "position, not only what follows, so the song time jumps here from 0.500 s to 1.000 s",
           BOTH}},
         false},
        // A status-less event after a meta event: the walk runs it on FF and reads its data
        // bytes as a meta type and length, then walks on through the data of the messages.
        {"RunningStatusAfterAMetaEvent",
         [](Folder& f) {
             f.files["upgrade.mid"] = MidiFile(Join({SysExEvent(0, SysExData(20)), {0x00, 0xFF, 0x01, 0x02, 'h', 'i'},
                                                     {0x00, 0x3C, 0x40}, SysExEvent(0, SysExData(100)),
                                                     SysExEvent(0, SysExData(100)), EndOfTrackEvent(0)}));
         },
         // Message 1 takes 23 bytes and the text event 6: the status-less event is at 22 + 29.
         {{E, "upgrade.mid", BYTE, FIRST_EVENT + 29,
           "an event without a status byte runs on the meta status FF; Standard MIDI Files cancel running status "
           "after meta and System Exclusive events: the walk reads it as a meta event of type 3C, 64 bytes long, "
           "and loses 2 of the 2 System Exclusive messages after it",
           BOTH}},
         false},
        {"StatusLessEventAfterTheTempoEvent",
         [](Folder& f) {
             f.files["upgrade.mid"] =
                 MidiFile(Join({TempoEvent(0, 500000), {0x00, 0x7D, 0x10}, GoodTrack()}));
         },
         // The set-tempo event takes 7 bytes: the status-less event is at byte 29.
         {{E, "upgrade.mid", BYTE, FIRST_EVENT + 7,
           "runs on the meta status FF; Standard MIDI Files cancel running status after meta and System Exclusive "
           "events: the walk reads it as a meta event of type 7D, 16 bytes long, and loses 2 of the 2 System "
           "Exclusive messages after it",
           BOTH},
          {E, "upgrade.mid", NONE, 0, "the walk meets no System Exclusive message: the transfer sends nothing", BOTH}},
         false},
        // A status-less event after a System Exclusive event runs on F0: its first byte is read
        // as the length of a message. Here 02, and the two bytes after it go out as a message.
        {"RunningStatusAfterSysExSendsAShortMessage",
         [](Folder& f) {
             f.files["upgrade.mid"] = MidiFile(
                 Join({SysExEvent(0, SysExData(20)), SysExEvent(96, {0x7D, 0x20}, false), EndOfTrackEvent(0)}));
         },
         {{E, "upgrade.mid", BYTE, FIRST_EVENT + 23,
           "an event without a status byte runs on the System Exclusive status F0 before it: the wizard sends it "
           "as System Exclusive message 2 (F0 7D 20), but Standard MIDI Files cancel running status after meta and "
           "System Exclusive events, so other MIDI tools read the file otherwise and find no such message",
           BOTH},
          {E, "upgrade.mid", BYTE, FIRST_EVENT + 23, "System Exclusive message 2 does not end in F7", BOTH}},
         false},
        {"RunningStatusAfterSysExSendsALongMessage",
         [](Folder& f) {
             f.files["upgrade.mid"] = MidiFile(
                 Join({SysExEvent(0, SysExData(20)), SysExEvent(96, SysExData(20), false), EndOfTrackEvent(0)}));
         },
         {{E, "upgrade.mid", BYTE, FIRST_EVENT + 23,
           "an event without a status byte runs on the System Exclusive status F0 before it: the wizard sends it "
           "as System Exclusive message 2 (F0 7D 0A 11 18 1F 26 2D ... F7, 21 bytes), but Standard MIDI Files "
           "cancel running status after meta and System Exclusive events, so other MIDI tools read the file "
           "otherwise and find no such message",
           BOTH}},
         false},
        // Here the length byte 7D asks for 125 bytes, more than the track has left.
        {"RunningStatusAfterSysExRunsPastTheTrack",
         [](Folder& f) {
             f.files["upgrade.mid"] =
                 MidiFile(Join({SysExEvent(0, SysExData(20)), {0x00, 0x7D, 0x20}, EndOfTrackEvent(0)}));
         },
         {{E, "upgrade.mid", BYTE, FIRST_EVENT + 23,
           "an event without a status byte runs on the System Exclusive status F0 before it: the wizard reads it as "
           "a System Exclusive message of 125 bytes, which runs past the end of the track, and sends nothing of it "
           "(Standard MIDI Files cancel running status after meta and System Exclusive events, so other MIDI tools "
           "read the file otherwise): the transfer stops here, and the 7 bytes of the track from here on are never "
           "sent",
           BOTH}},
         false},
        // A slower tempo before the last message moves it before the one it follows.
        {"DueTimeGoingBack",
         [](Folder& f) {
             f.files["upgrade.mid"] = MidiFile(Join({SysExEvent(0, SysExData(20)), SysExEvent(96, SysExData(20)),
                                                     TempoEvent(0, 250000), SysExEvent(0, SysExData(20)),
                                                     EndOfTrackEvent(0)}));
         },
         {{W, "upgrade.mid", BYTE, FIRST_EVENT + 46, "so the song time jumps here from 0.500 s to 0.250 s", BOTH},
          // Message 2 is on the cable until 0.50672 s; message 3, due at 0.250 s, follows it.
          {W, "upgrade.mid", BYTE, FIRST_EVENT + 23,
           "from message 2 to message 3: their 42 bytes are due within 0.000 s but need 0.013 s on the cable, so "
           "messages leave up to 0.257 s late",
           BOTH}},
         false, 500},
        // A delta time of five bytes, as the walk reads it: 0xFFFFFFFF ticks, which are
        // 22369621328 ms, kept to 32 bits as 894784848 ms.
        {"DeltaTimeOfFiveBytes",
         [](Folder& f) {
             f.files["upgrade.mid"] = MidiFile(Join({SysExEvent(0, SysExData(20)), 
                                                     SysExEventAfter({0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, SysExData(20)),
                                                     EndOfTrackEvent(0)}));
         },
         {{W, "upgrade.mid", BYTE, FIRST_EVENT + 23,
           "message 2 is due 894784.848 s (10.4 days) after message 1: the transfer waits that long before sending it",
           BOTH}},
         false, 894784848},
        // The track ends in the middle of a delta time (81 asks for another byte).
        {"UnfinishedDeltaTime",
         [](Folder& f) { f.files["upgrade.mid"] = MidiFile(Join({SysExEvent(0, SysExData(20)), {0x81}})); },
         {{W, "upgrade.mid", BYTE, FIRST_EVENT + 23,
           "the first track ends inside a delta time (81) and has no end-of-track event (FF 2F 00): the transfer "
           "ends here",
           BOTH}},
         false},
        // A length byte of 2: the walk takes the tempo from the three bytes after it anyway, the
        // third of them the next event's delta time.
        {"SetTempoWithAWrongLength",
         [](Folder& f) {
             f.files["upgrade.mid"] = MidiFile(Join({{0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}, GoodTrack()}));
         },
         {{W, "upgrade.mid", BYTE, FIRST_EVENT,
           "a set-tempo event gives the length 2, not 3: the transmitter reads the tempo from the 3 bytes after the "
           "length anyway (07 A1 00, 499968 µs per quarter note)",
           BOTH}},
         false},
        {"TimeSignatureWithoutClocks",
         [](Folder& f) { f.files["upgrade.mid"] = MidiFile(Join({TimeSignatureEvent(0, 0), GoodTrack()})); },
         {{W, "upgrade.mid", BYTE, FIRST_EVENT, "gives 0 clocks per click: the transmitter keeps 24", BOTH}}, false},
        {"ScheduleFasterThanTheCable", [](Folder& f) { f.files["upgrade.mid"] = MidiFile(BurstTrack()); },
         // Three messages of 2000 bytes, all due at 0: the third leaves 1.28 s late.
         {{W, "upgrade.mid", BYTE, FIRST_EVENT,
           "from message 1 to message 3: their 6000 bytes are due within 0.000 s but need 1.920 s on the cable, so "
           "messages leave up to 1.280 s late",
           BOTH}},
         false},
    };
    return cases;
}

class FolderWithOneDefect : public ImagesCheck, public testing::WithParamInterface<DefectCase> {};

TEST_P(FolderWithOneDefect, GivesExactlyItsFindings) {
    Folder folder = GoodFolder();
    GetParam().apply(folder);
    Write(folder);
    const ImagesCheckReport report = Check();
    ExpectFindings(report, GetParam().expected, true);
    if (GetParam().nScheduleMs) {
        ASSERT_EQ(report.dataFiles.size(), 1u);
        EXPECT_EQ(report.dataFiles[0].nScheduleMs, *GetParam().nScheduleMs);
    }
    const bool bErrors = std::any_of(GetParam().expected.begin(), GetParam().expected.end(),
                                     [](const Expected& e) { return e.severity == Severity::ERROR; });
    EXPECT_EQ(GetImagesCheckStatus(report), bErrors ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Defects, FolderWithOneDefect, testing::ValuesIn(DefectCases()),
                         [](const testing::TestParamInfo<DefectCase>& info) { return std::string(info.param.name); });

// What the wizard's start-up read in one language: whether it reached the wizard, and then the
// data file and the pictures it held (names as UTF-8).
struct StartupReading {
    bool bReached = false;
    std::string dataFile;
    std::vector<std::string> pictures;
    std::size_t nPicturesHeld = 0;
};

class StartupReader final : public CAppUserInterface {
public:
    void ShowWarning(const QString&, const QString&) override {}
    void RunWizard(CZTPropSheet&) override {
        m_reading.bReached = true;
        m_reading.dataFile = Cp932ToUtf8(GetDataFileName());
        for (int nID = FIRST_PICTURE_ID; nID < FIRST_PICTURE_ID + PICTURE_LIST_COUNT; ++nID) {
            for (int n = 0; n < CountPictures(nID); ++n) m_reading.pictures.push_back(Cp932ToUtf8(GetPictureName(nID, n)));
            m_reading.nPicturesHeld += g_pictureStore.lists[nID - FIRST_PICTURE_ID].size();
        }
    }
    StartupReading m_reading;
};

StartupReading StartUp(const fs::path& folder, int nLanguage) {
    qputenv("LC_ALL", nLanguage == LANGUAGE_JAPANESE ? "ja_JP.UTF-8" : "en_US.UTF-8");
    g_config = UpgradeConfig{};
    CUpgradeData data;
    FakeMidiOut midiOut;
    RecordingServices services;
    StartupReader ui;
    CUpgradeApp app(data, midiOut, services.Services(), ui, QString::fromStdString(folder.string()));
    app.InitInstance();
    app.ExitInstance();
    qunsetenv("LC_ALL");
    return ui.m_reading;
}

// --check's word that the wizard does not start in nLanguage: an error that says so (or that
// the section finds no data file) for that language, or for no language in particular and
// naming no other section.
bool CheckStopsTheWizard(const ImagesCheckReport& report, int nLanguage) {
    const std::string other = std::string(" ") + (nLanguage == LANGUAGE_JAPANESE ? "english" : "japanese") + " section";
    for (const Finding& finding : report.findings.Sorted()) {
        if (finding.severity != Severity::ERROR) continue;
        if (finding.text.find("the wizard does not start") == std::string::npos &&
            finding.text.find("finds no data file") == std::string::npos)
            continue;
        if ((finding.languages & LanguageBit(nLanguage)) != 0) return true;
        if (finding.languages == LANGUAGE_BITS_NONE && finding.text.find(other) == std::string::npos) return true;
    }
    return false;
}

// --check and the wizard's start-up agree on a folder, in each language: whether the wizard
// opens, and which data file and pictures it reads then.
void ExpectCheckAgreesWithStartup(const fs::path& folder) {
    const ImagesCheckReport report = CheckImagesFolder(folder.string(), PageFont());
    for (const int nLanguage : {LANGUAGE_ENGLISH, LANGUAGE_JAPANESE}) {
        SCOPED_TRACE(nLanguage == LANGUAGE_JAPANESE ? "japanese" : "english");
        const StartupReading startup = StartUp(folder, nLanguage);
        EXPECT_EQ(startup.bReached, !CheckStopsTheWizard(report, nLanguage)) << Describe(report.findings.Sorted());
        if (!startup.bReached) continue;
        EXPECT_TRUE(std::any_of(report.dataFiles.begin(), report.dataFiles.end(),
                                [&](const DataFileSummary& d) { return d.file == startup.dataFile; }))
            << startup.dataFile;
        EXPECT_EQ(startup.nPicturesHeld, startup.pictures.size());
        for (const std::string& picture : startup.pictures)
            EXPECT_TRUE(std::any_of(report.pictures.begin(), report.pictures.end(),
                                    [&](const PictureSummary& p) { return p.file == picture; }))
                << picture;
    }
}

TEST_P(FolderWithOneDefect, CheckAgreesWithTheWizardsStartup) {
    Folder folder = GoodFolder();
    GetParam().apply(folder);
    Write(folder);
    ExpectCheckAgreesWithStartup(m_dir);
}

TEST_F(ImagesCheck, CheckAgreesWithTheWizardsStartupOnTheGoodAndTheDemoFolder) {
    Write(GoodFolder());
    ExpectCheckAgreesWithStartup(m_dir);
    ExpectCheckAgreesWithStartup(UPGRADE_DEMO_IMAGES_DIR);
}

// Every combining defect in one folder, and a data file whose track holds every walk defect
// that lets the walk go on, before an event that stops it: each finding is still reported.
TEST_F(ImagesCheck, FolderWithEveryDefectReportsEachOfThem) {
    Folder folder = GoodFolder();
    std::vector<Expected> expected;
    for (const DefectCase& c : DefectCases()) {
        if (!c.bCombines) continue;
        c.apply(folder);
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    }
    SetKey(folder.japanese, "data file", "second.mid");
    folder.files["second.mid"] = Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 3, 0, 1, 0, 96};
    folder.files["upgrade.mid"] = MidiFile(Join({
        TimeSignatureEvent(0, 0), SysExEvent(0, WithoutF7(SysExData(20))), SysExEvent(0, WithByte90(SysExData(20))),
        TempoEvent(96, 1000000), SysExEvent(0, SysExData(1999)), SysExEvent(0, SysExData(1999)), {0x00, 0xF4},
    }));
    expected.insert(expected.end(), {
        {E, "second.mid", NONE, 0, "the header gives format 3"},
        {W, "upgrade.mid", BYTE, 0, "gives 0 clocks per click"},
        {E, "upgrade.mid", BYTE, 0, "does not end in F7"},
        {E, "upgrade.mid", BYTE, 0, "carries 1 byte(s) of 80 or more"},
        {W, "upgrade.mid", BYTE, 0, "a set-tempo event (1000000 µs per quarter note) after message 2"},
        {W, "upgrade.mid", BYTE, 0, "the schedule is faster than a MIDI cable"},
        {E, "upgrade.mid", BYTE, 0, "the status F4"},
    });
    Write(folder);
    ExpectFindings(Check(), expected, false);
}

// The schedule against the cable: 320 µs a byte.
struct BacklogCase {
    const char* name;
    std::vector<ScheduledMessage> schedule;
    std::optional<CableBacklog> expected;
};

void PrintTo(const BacklogCase& c, std::ostream* os) { *os << c.name; }

class CableBacklogSearch : public testing::TestWithParam<BacklogCase> {};

TEST_P(CableBacklogSearch, FindsTheLongestRunOfLateMessages) {
    const std::optional<CableBacklog> found = FindLongestCableBacklog(GetParam().schedule);
    ASSERT_EQ(found.has_value(), GetParam().expected.has_value());
    if (!found) return;
    EXPECT_EQ(found->nFirst, GetParam().expected->nFirst);
    EXPECT_EQ(found->nLast, GetParam().expected->nLast);
    EXPECT_EQ(found->nLengthUs, GetParam().expected->nLengthUs);
    EXPECT_EQ(found->nMaxLateUs, GetParam().expected->nMaxLateUs);
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, CableBacklogSearch,
    testing::Values(
        BacklogCase{"Empty", {}, std::nullopt},
        // 3125 bytes take exactly the second until the next is due: never late.
        BacklogCase{"JustInTime", {{0, 3125}, {1000, 3125}, {2000, 10}}, std::nullopt},
        // One byte more and the second message leaves 320 µs late.
        BacklogCase{"OneByteTooMany", {{0, 3126}, {1000, 10}}, CableBacklog{0, 1, 1003520, 320}},
        // Two runs: the second, 3 messages at once after a pause, is the longer.
        BacklogCase{"LongestOfTwoRuns",
                    {{0, 100}, {10, 100}, {5000, 1000}, {5000, 1000}, {5000, 1000}},
                    CableBacklog{2, 4, 960000, 640000}},
        // A later message due earlier than the one before it (a tempo change) is late too.
        BacklogCase{"DueTimeGoingBack", {{100, 10}, {50, 10}}, CableBacklog{0, 1, 6400, 53200}}),
    [](const testing::TestParamInfo<BacklogCase>& info) { return std::string(info.param.name); });

}  // namespace
