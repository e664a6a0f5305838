// The pages as laid out on screen: controls made from the templates in dialog units, the
// caution text growing upward with its label following (and cut off where the check says), the English offsets, the download
// comment and the figure slots, the headings, the caption and the button labels.
#include <iconv.h>

#include <memory>

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>

#include "check/picture_check.h"
#include "resources/page_templates.h"
#include "model/upgrade_config.h"
#include "wizard/page_font.h"
#include "wizard_test_support.h"

namespace {

const char* LanguageName(int nLanguage) { return nLanguage == LANGUAGE_ENGLISH ? "English" : "Japanese"; }

// A template control's rectangle in pixels, as the template gives it.
PixelRect TemplateRect(std::int32_t nTemplateID, std::int32_t nControlID) {
    const DialogBaseUnits units = GetDialogBaseUnits(GetPageFont());
    for (const ControlTemplate& c : FindDialogTemplate(nTemplateID)->controls)
        if (c.nID == nControlID) return DialogUnitsToPixels(c.x, c.y, c.cx, c.cy, units);
    ADD_FAILURE() << "no control " << nControlID << " in template " << nTemplateID;
    return {};
}

int LineHeight() { return QFontMetrics(GetPageFont()).height(); }

class SheetFixture {
public:
    // g_config is set up by the test first.
    void Open(int nLanguage) {
        SetLanguage(static_cast<std::int16_t>(nLanguage));
        m_services.m_bHoldTransfers = true;
        m_sheet = std::make_unique<CZTPropSheet>(m_services.Services(), m_midiOut);
        m_sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
    }
    ~SheetFixture() {
        m_services.ReleaseAll();  // a held transmission would keep its page alive
    }
    QWidget* Control(int nPage, std::int32_t nID) { return m_sheet->GetPage(nPage).GetDlgItem(nID); }

    RecordingServices m_services;
    FakeMidiOut m_midiOut{{"Port A"}};
    std::unique_ptr<CZTPropSheet> m_sheet;
};

void ConfigureDemo() {
    g_config = UpgradeConfig{};
    g_config.product = "DTM-7D";
    g_config.version = "2.00";
    g_config.host_select = 1;
    g_config.download_mode = DOWNLOAD_MODE_MANUAL;
}

TEST(WizardTemplates, EveryControlIsMadeFromItsTemplateInDialogUnits) {
    ConfigureDemo();
    RecordingServices services;
    FakeMidiOut midiOut;
    CZTPropSheet sheet(services.Services(), midiOut);  // not shown: nothing filled or moved
    const DialogBaseUnits units = GetDialogBaseUnits(GetPageFont());
    for (int n = 1; n <= PAGE_COUNT; ++n) {
        CZTPropPage& page = sheet.GetPage(n);
        const DialogTemplate* pTemplate = FindDialogTemplate(page.m_nTemplateID);
        ASSERT_NE(pTemplate, nullptr) << "page " << n;
        const PixelRect size = DialogUnitsToPixels(0, 0, PAGE_TEMPLATE_CX, PAGE_TEMPLATE_CY, units);
        EXPECT_EQ(page.size(), QSize(size.Width(), size.Height())) << "page " << n;
        EXPECT_EQ(page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
                  static_cast<qsizetype>(pTemplate->controls.size()));
        for (const ControlTemplate& c : pTemplate->controls) {
            SCOPED_TRACE(testing::Message() << "page " << n << ", control " << c.nID);
            QWidget* pControl = page.GetDlgItem(c.nID);
            ASSERT_NE(pControl, nullptr);
            PixelRect expected = DialogUnitsToPixels(c.x, c.y, c.cx, c.cy, units);
            if (c.kind == ControlKind::COMBO_BOX) expected.bottom = expected.top + pControl->height();
            EXPECT_EQ(GetControlRect(pControl), expected);
            EXPECT_EQ(pControl->isHidden(), c.bHidden);
            EXPECT_EQ(pControl->isEnabled(), !c.bDisabled);
            switch (c.kind) {
                case ControlKind::TEXT: EXPECT_NE(qobject_cast<QLabel*>(pControl), nullptr); break;
                case ControlKind::FRAME: EXPECT_TRUE(pControl->isHidden()); break;
                case ControlKind::BUTTON: {
                    auto* pButton = qobject_cast<QPushButton*>(pControl);
                    ASSERT_NE(pButton, nullptr);
                    EXPECT_EQ(pButton->text(), QString::fromUtf8(c.pszText));
                    break;
                }
                case ControlKind::COMBO_BOX: {
                    auto* pCombo = qobject_cast<QComboBox*>(pControl);
                    ASSERT_NE(pCombo, nullptr);
                    EXPECT_TRUE(pCombo->isEditable());
                    break;
                }
                case ControlKind::PROGRESS_BAR: EXPECT_NE(qobject_cast<QProgressBar*>(pControl), nullptr); break;
            }
        }
    }
}

// Caution text and its label, on page 1 (text 1006, label 1005) and page 9 (1005, 1004).
struct CautionCase {
    int nPage;
    std::int32_t nTextID;
    std::int32_t nLabelID;
    int nLines;  // 0: no caution text
    int nLanguage;
};

void PrintTo(const CautionCase& c, std::ostream* os) {
    *os << "page " << c.nPage << ", " << c.nLines << " lines, " << LanguageName(c.nLanguage);
}

class CautionLayout : public testing::TestWithParam<CautionCase>, public SheetFixture {};

TEST_P(CautionLayout, TextGrowsUpwardAndTheLabelFollows) {
    const CautionCase& c = GetParam();
    ConfigureDemo();
    std::string text;
    for (int i = 1; i <= c.nLines; ++i) text += (i > 1 ? "\n" : "") + std::string("Line ") + char('0' + i);
    const int nFig = c.nPage == 1 ? 0 : 8;  // "fig1" on page 1, "fig9" on page 9
    g_config.fig_text[nFig] = text;
    Open(c.nLanguage);
    if (c.nPage != 1) m_sheet->GoToPage(c.nPage);
    const int nTemplate = m_sheet->GetPage(c.nPage).m_nTemplateID;
    QWidget* pText = Control(c.nPage, c.nTextID);
    auto* pLabel = qobject_cast<QLabel*>(Control(c.nPage, c.nLabelID));

    if (c.nLines == 0) {
        EXPECT_FALSE(pText->isVisible());
        EXPECT_FALSE(pLabel->isVisible());
        return;
    }
    const bool bEnglish = c.nLanguage == LANGUAGE_ENGLISH;
    const int lh = LineHeight();
    PixelRect expectedText = TemplateRect(nTemplate, c.nTextID);
    if (c.nLines > 3) expectedText.top -= (c.nLines - 3) * lh;
    if (bEnglish) expectedText.left += 2 * lh;
    EXPECT_TRUE(pText->isVisible());
    EXPECT_EQ(GetControlRect(pText), expectedText);
    EXPECT_EQ(qobject_cast<QLabel*>(pText)->text().toStdString(), text);

    PixelRect expectedLabel = TemplateRect(nTemplate, c.nLabelID);
    expectedLabel.top = expectedText.top;
    if (bEnglish) expectedLabel.right += 24;
    // A label narrower than its one line of text is widened to it, never cut.
    const int nTextWidth = pLabel->fontMetrics().horizontalAdvance(pLabel->text().trimmed());
    expectedLabel.right = std::max(expectedLabel.right, expectedLabel.left + nTextWidth);
    EXPECT_TRUE(pLabel->isVisible());
    EXPECT_EQ(GetControlRect(pLabel), expectedLabel);
    EXPECT_EQ(pLabel->text(), bEnglish ? QString("CAUTION : ") : QString("注意："));
    EXPECT_LE(expectedLabel.right, expectedText.left) << "the label runs into the caution text";
}

std::vector<CautionCase> CautionCases() {
    std::vector<CautionCase> cases;
    for (int nLanguage : {LANGUAGE_ENGLISH, LANGUAGE_JAPANESE})
        for (int nLines = 0; nLines <= 5; ++nLines) {
            cases.push_back({1, 1006, 1005, nLines, nLanguage});
            cases.push_back({9, 1005, 1004, nLines, nLanguage});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lines, CautionLayout, testing::ValuesIn(CautionCases()),
                         [](const testing::TestParamInfo<CautionCase>& info) {
                             return "Page" + std::to_string(info.param.nPage) + "With" +
                                    std::to_string(info.param.nLines) + "LinesIn" +
                                    LanguageName(info.param.nLanguage);
                         });

// Figure slots: the frame's area, in English 406/348 as wide and 12/13 as high.
struct SlotCase {
    int nPage;
    int nSlot;
    std::int32_t nFrameID;
    int nLanguage;
};

void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << "page " << c.nPage << ", slot " << c.nSlot << ", " << LanguageName(c.nLanguage);
}

class FigureSlotLayout : public testing::TestWithParam<SlotCase>, public SheetFixture {};

TEST_P(FigureSlotLayout, SlotAreaFollowsTheFrame) {
    const SlotCase& c = GetParam();
    ConfigureDemo();
    for (std::string& list : g_config.picture_list) list = "a.bmp\nb.bmp";
    Open(c.nLanguage);
    m_sheet->GoToPage(c.nPage);
    const CZTPropPage& page = m_sheet->GetPage(c.nPage);
    const PixelRect frame = TemplateRect(page.m_nTemplateID, c.nFrameID);
    PixelRect expected = frame;
    if (c.nLanguage == LANGUAGE_ENGLISH) {
        expected.right = frame.left + frame.Width() * 406 / 348;
        expected.bottom = frame.top + frame.Height() * 12 / 13;
    }
    if (c.nPage == 7 && c.nSlot == 1) {
        // The question above the slot wraps beside the first slot's buttons into a second
        // line, which the slot gives up at its top.
        const PixelRect question = GetControlRect(page.GetDlgItem(1006));
        EXPECT_EQ(question.bottom - TemplateRect(112, 1006).bottom, LineHeight());
        expected.top += LineHeight();
    }
    EXPECT_EQ(page.m_rcFigure[c.nSlot], expected);
    EXPECT_EQ(page.m_nFigureCount[c.nSlot], 2);
    EXPECT_FALSE(page.GetDlgItem(c.nFrameID)->isVisible());

    // With the stepping buttons shown, every text stays whole and readable: no button or
    // picture lies on it, and it is tall enough for its wrapped lines.
    for (QLabel* pLabel : page.findChildren<QLabel*>()) {
        if (!pLabel->isVisible() || pLabel->text().isEmpty()) continue;
        SCOPED_TRACE(pLabel->objectName().toStdString());
        EXPECT_LE(pLabel->heightForWidth(pLabel->width()), pLabel->height());
        for (QPushButton* pButton : page.findChildren<QPushButton*>()) {
            if (pButton->isVisible()) {
                EXPECT_FALSE(pButton->geometry().intersects(pLabel->geometry())) << pButton->objectName().toStdString();
            }
        }
        for (int s = 0; s < FIGURE_SLOTS; ++s) {
            const PixelRect& slot = page.m_rcFigure[s];
            if (page.m_nFigureCount[s] == 0) continue;
            EXPECT_FALSE(QRect(slot.left, slot.top, slot.Width(), slot.Height()).intersects(pLabel->geometry()))
                << "slot " << s;
        }
    }
}

std::vector<SlotCase> SlotCases() {
    std::vector<SlotCase> cases;
    for (int nLanguage : {LANGUAGE_ENGLISH, LANGUAGE_JAPANESE}) {
        for (int nPage : {2, 3, 6, 7, 10}) cases.push_back({nPage, 0, 1005, nLanguage});
        cases.push_back({7, 1, 1007, nLanguage});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Pages, FigureSlotLayout, testing::ValuesIn(SlotCases()),
                         [](const testing::TestParamInfo<SlotCase>& info) {
                             return "Page" + std::to_string(info.param.nPage) + "Slot" +
                                    std::to_string(info.param.nSlot) + "In" + LanguageName(info.param.nLanguage);
                         });

// The download comment on page 7: appended to the instructions, which grow by one line per
// line feed of the result, and the first slot gives up that height at its top.
struct CommentCase {
    const char* pszComment;
    int k;
};

void PrintTo(const CommentCase& c, std::ostream* os) { *os << "k = " << c.k; }

class DownloadCommentLayout : public testing::TestWithParam<CommentCase>, public SheetFixture {};

TEST_P(DownloadCommentLayout, InstructionsGrowAndTheFirstSlotShrinks) {
    ConfigureDemo();
    g_config.download_comment = GetParam().pszComment;
    g_config.picture_list[3] = "a.bmp";
    g_config.picture_list[4] = "b.bmp";
    Open(LANGUAGE_JAPANESE);  // slots keep their frames, so only the comment moves them
    m_sheet->GoToPage(7);
    const CZTPropPage& page = m_sheet->GetPage(7);
    const int lh = LineHeight();
    const int k = GetParam().k;

    PixelRect expectedText = TemplateRect(112, 1004);
    expectedText.bottom += k * lh;
    EXPECT_EQ(GetControlRect(page.GetDlgItem(1004)), expectedText);
    QString expected = TextFromCp932(GetMessageText(18));
    if (k > 0) expected += "\n" + QString::fromUtf8(GetParam().pszComment);
    EXPECT_EQ(qobject_cast<QLabel*>(page.GetDlgItem(1004))->text(), expected);

    PixelRect expectedSlot0 = TemplateRect(112, 1005);
    expectedSlot0.top += k * lh;
    EXPECT_EQ(page.m_rcFigure[0], expectedSlot0);
    EXPECT_EQ(page.m_rcFigure[1], TemplateRect(112, 1007));
}

INSTANTIATE_TEST_SUITE_P(Comments, DownloadCommentLayout,
                         testing::Values(CommentCase{"", 0}, CommentCase{"Hold EXIT.", 1},
                                         CommentCase{"Hold EXIT\nand ENTER.", 2},
                                         CommentCase{"\nHold EXIT\nand ENTER.", 3}),
                         [](const testing::TestParamInfo<CommentCase>& info) {
                             return "GrowsBy" + std::to_string(info.param.k) + "Lines";
                         });

// upgrade --check lays the figure slots out without a window, from the templates and the page
// font as CPageFontMeasure measures it: those must be the metrics the pages themselves take,
// and give the slots and page areas the wizard has, in both languages, a download comment
// included.
class FigureSlotsWithoutAWindow : public testing::TestWithParam<int>, public SheetFixture {};

TEST_P(FigureSlotsWithoutAWindow, AreTheWizardsSlots) {
    const CPageFontMeasure measure;
    ConfigureDemo();
    for (std::string& list : g_config.picture_list) list = "a.bmp";
    g_config.download_comment = "Hold EXIT\nand ENTER.";
    Open(GetParam());
    const std::vector<FigureSlotPlace> places = ComputeFigureSlots(measure.GetBaseUnits(), measure.GetLineHeight(), GetParam(), g_config);
    ASSERT_EQ(places.size(), 6u);
    for (const FigureSlotPlace& place : places) {
        m_sheet->GoToPage(place.nPage);
        const CZTPropPage& page = m_sheet->GetPage(place.nPage);
        EXPECT_EQ(measure.GetBaseUnits().nCharWidth, GetDialogBaseUnits(page.font()).nCharWidth);
        EXPECT_EQ(measure.GetBaseUnits().nCharHeight, GetDialogBaseUnits(page.font()).nCharHeight);
        EXPECT_EQ(measure.GetLineHeight(), page.m_nLineHeight);
        EXPECT_EQ(page.m_nFigureKind[place.nSlot], place.nPictureID) << "page " << place.nPage;
        EXPECT_EQ(page.m_rcFigure[place.nSlot], place.slot) << "page " << place.nPage << ", slot " << place.nSlot;
        EXPECT_EQ(PixelRect(0, 0, page.width(), page.height()), place.client) << "page " << place.nPage;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, FigureSlotsWithoutAWindow, testing::Values(LANGUAGE_ENGLISH, LANGUAGE_JAPANESE),
                         [](const testing::TestParamInfo<int>& info) { return LanguageName(info.param); });

// The CP932 bytes of a UTF-8 text, as common.txt holds it.
std::string Cp932FromUtf8(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string in = utf8;
    std::string out(utf8.size() * 2, '\0');
    char* pIn = in.data();
    char* pOut = out.data();
    std::size_t nIn = in.size();
    std::size_t nOut = out.size();
    const std::size_t nResult = iconv(cd, &pIn, &nIn, &pOut, &nOut);
    iconv_close(cd);
    EXPECT_NE(nResult, static_cast<std::size_t>(-1)) << utf8;
    out.resize(out.size() - nOut);
    return out;
}

// A caution note and the lines it takes in its box of 408 pixels (English) and 434 (Japanese).
struct NoteCase {
    const char* name;
    int nPage;  // 1 or 2, which show "fig1" and "fig2"
    const char* pszNote;
    int nLines[2];  // by language: Japanese, English
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

// The lines of text drawn in image: a line of letters leaves ink in the middle of its height,
// from a quarter to two thirds, where neither the descenders of the line above reach nor its own.
int CountLinesOfInk(const QImage& image, QRgb background, int nLineHeight) {
    int nLines = 0;
    for (int nLine = 0; (nLine + 1) * nLineHeight <= image.height(); ++nLine)
        for (int y = nLine * nLineHeight + nLineHeight / 4; y < nLine * nLineHeight + nLineHeight * 2 / 3; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background) nLines = nLine + 1;
    return nLines;
}

class CautionNoteAsDrawn : public testing::TestWithParam<std::tuple<NoteCase, int>>, public SheetFixture {};

// What the check says of a caution note against what the wizard draws. The page's own label
// is made taller and grabbed: its lines stay where they are (at the top), so the lines of ink
// are the lines the note wraps to, and it is shown whole exactly when they fit into the height
// the page gave the label.
TEST_P(CautionNoteAsDrawn, IsCutOffWhereTheCheckSaysSo) {
    const auto& [c, nLanguage] = GetParam();
    ConfigureDemo();
    g_config.fig_text[c.nPage - 1] = Cp932FromUtf8(c.pszNote);
    SetLanguage(static_cast<std::int16_t>(nLanguage));
    const CPageFontMeasure measure;
    const std::optional<CautionNoteFit> fit = MeasureCautionNote(c.nPage, g_config.fig_text[c.nPage - 1], measure, nLanguage);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->nLinesNeeded, c.nLines[nLanguage]);

    Open(nLanguage);
    if (c.nPage != 1) m_sheet->GoToPage(c.nPage);
    ASSERT_EQ(m_sheet->GetCurPage(), c.nPage);
    auto* pNote = qobject_cast<QLabel*>(Control(c.nPage, c.nPage == 1 ? 1006 : 1007));
    ASSERT_NE(pNote, nullptr);
    ASSERT_TRUE(pNote->isVisible());
    const int nShown = pNote->height();
    EXPECT_EQ(fit->nLinesShown, nShown / LineHeight());
    pNote->resize(pNote->width(), nShown + 10 * LineHeight());
    const QImage whole = pNote->grab().toImage();
    const QRgb background = whole.pixel(whole.width() - 1, whole.height() - 1);
    const int nLinesDrawn = CountLinesOfInk(whole, background, LineHeight());
    EXPECT_EQ(nLinesDrawn, c.nLines[nLanguage]);
    EXPECT_EQ(fit->bWhole, nLinesDrawn * LineHeight() <= nShown) << nLinesDrawn << " lines drawn, shown to " << nShown;
}

const NoteCase kNoteCases[] = {
    {"OneLine", 2, "Keep the power on.", {1, 1}},
    {"WrapsToThree", 2,
     "Before you go on, make sure that the cable from the computer's MIDI OUT reaches the MIDI IN of the "
     "instrument and not its MIDI THRU, since nothing is sent otherwise.",
     {3, 3}},
    // The English box is 26 pixels narrower.
    {"WrapsToFourInEnglishOnly", 2,
     "Before you go on, make sure that the cable from the computer's MIDI OUT reaches the MIDI IN of the "
     "instrument and not its MIDI THRU, and that nothing else sends to it meanwhile, since a stray message would "
     "stop it.",
     {3, 4}},
    {"WrapsToFour", 2,
     "Before you go on, make sure that the cable from the computer's MIDI OUT reaches the MIDI IN of the "
     "instrument and not its MIDI THRU, and that nothing else sends to it meanwhile, since a stray message would "
     "stop the instrument's download mode.",
     {4, 4}},
    // Four line feed lines grow the box to 4; the last one wraps to a fifth.
    {"FourLinesTheLastWrapping", 1,
     "Do not switch the instrument off.\nDo not unplug the MIDI cable.\nDo not start other MIDI programs.\nWait "
     "until the instrument's display shows the final message, which can take several minutes on a slow computer.",
     {5, 5}},
    // Japanese wraps between any two characters.
    {"JapaneseWithoutSpaces", 2,
     "パーソナルコンピュータのMIDI OUTと楽器のMIDI INを接続し、ダウンロード中は他の機器からMIDIメッセージを送ら"
     "ないでください。送られるとダウンロードモードが中断され、最初からやり直すことになります。電源は切らずにそのまま"
     "お待ちください。",
     {3, 4}},
};

INSTANTIATE_TEST_SUITE_P(Notes, CautionNoteAsDrawn,
                         testing::Combine(testing::ValuesIn(kNoteCases),
                                          testing::Values(LANGUAGE_ENGLISH, LANGUAGE_JAPANESE)),
                         [](const testing::TestParamInfo<std::tuple<NoteCase, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "In" +
                                    LanguageName(std::get<1>(info.param));
                         });

// The wizard buttons by page kind: forward and cancel texts, or hidden (empty text here).
struct ButtonCase {
    int nPage;
    const char* pszNextEnglish;
    const char* pszCancelEnglish;
    const char* pszNextJapanese;
    const char* pszCancelJapanese;
};

void PrintTo(const ButtonCase& c, std::ostream* os) { *os << "page " << c.nPage; }

class WizardButtons : public testing::TestWithParam<std::tuple<ButtonCase, int>>, public SheetFixture {};

TEST_P(WizardButtons, LabelledByPageKind) {
    const auto& [c, nLanguage] = GetParam();
    ConfigureDemo();
    Open(nLanguage);
    if (c.nPage != 1) m_sheet->GoToPage(c.nPage);
    ASSERT_EQ(m_sheet->GetCurPage(), c.nPage);
    const bool bEnglish = nLanguage == LANGUAGE_ENGLISH;
    const QString next = QString::fromUtf8(bEnglish ? c.pszNextEnglish : c.pszNextJapanese);
    const QString cancel = QString::fromUtf8(bEnglish ? c.pszCancelEnglish : c.pszCancelJapanese);
    EXPECT_FALSE(m_sheet->GetWizardButton(ID_WIZBACK)->isVisible());
    EXPECT_EQ(NextButton(*m_sheet)->isVisible(), !next.isEmpty());
    if (!next.isEmpty()) {
        EXPECT_EQ(NextButton(*m_sheet)->text(), next);
    }
    EXPECT_EQ(CancelButton(*m_sheet)->isVisible(), !cancel.isEmpty());
    if (!cancel.isEmpty()) {
        EXPECT_EQ(CancelButton(*m_sheet)->text(), cancel);
    }
    EXPECT_EQ(m_sheet->windowTitle(),
              bEnglish ? QString("Upgrade for the DTM-7D V2.00") : QString("DTM-7D V2.00 Version up"));
}

const ButtonCase kButtonCases[] = {
    {1, "YES", "NO", "はい", "いいえ"},   {2, "OK", "Cancel", "OK", "ｷｬﾝｾﾙ"},
    {3, "OK", "Cancel", "OK", "ｷｬﾝｾﾙ"},   {4, "OK", "Cancel", "OK", "ｷｬﾝｾﾙ"},
    {5, "OK", "Cancel", "OK", "ｷｬﾝｾﾙ"},   {6, "YES", "NO", "はい", "いいえ"},
    {7, "YES", "NO", "はい", "いいえ"},   {8, "YES", "NO", "はい", "いいえ"},
    {9, "", "", "", ""},                  {10, "YES", "NO", "はい", "いいえ"},
    {11, "OK", "", "OK", ""},             {12, "YES", "NO", "はい", "いいえ"},
    {13, "OK", "", "OK", ""},             {14, "YES", "NO", "はい", "いいえ"},
    {15, "OK", "", "OK", ""},             {16, "YES", "NO", "はい", "いいえ"},
};

INSTANTIATE_TEST_SUITE_P(Pages, WizardButtons,
                         testing::Combine(testing::ValuesIn(kButtonCases),
                                          testing::Values(LANGUAGE_ENGLISH, LANGUAGE_JAPANESE)),
                         [](const testing::TestParamInfo<std::tuple<ButtonCase, int>>& info) {
                             return "Page" + std::to_string(std::get<0>(info.param).nPage) + "In" +
                                    LanguageName(std::get<1>(info.param));
                         });

class WizardHeadings : public testing::Test, public SheetFixture {};

TEST_F(WizardHeadings, TitlesAreUnderlinedAndTheNoticeIsBold) {
    ConfigureDemo();
    Open(LANGUAGE_ENGLISH);
    auto* pNotice = qobject_cast<QLabel*>(Control(1, 1004));  // role 2
    EXPECT_EQ(pNotice->text(), "The installation of this upgrade is the responsibility of the user.");
    EXPECT_TRUE(pNotice->font().bold());
    EXPECT_TRUE(pNotice->font().underline());
    EXPECT_EQ(pNotice->font().pixelSize(), 12);
    EXPECT_EQ(pNotice->font().family(), GetPageFont().family());
    EXPECT_FALSE(qobject_cast<QLabel*>(Control(1, 1003))->font().underline());  // role 1

    m_sheet->GoToPage(2);
    auto* pTitle = qobject_cast<QLabel*>(Control(2, 1003));  // role 3
    EXPECT_EQ(pTitle->text(), "Connections");
    EXPECT_FALSE(pTitle->font().bold());
    EXPECT_TRUE(pTitle->font().underline());
    EXPECT_EQ(pTitle->font().pixelSize(), 12);
    EXPECT_EQ(m_sheet->GetPage(2).m_title.GetLabel(), pTitle);
    EXPECT_EQ(qobject_cast<QLabel*>(Control(2, 1004))->text(), "Make sure that the computer is connected to the DTM-7D.");
}

}  // namespace
