#include "wizard/zt_prop_page.h"

#include <algorithm>

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>

#include "resources/page_templates.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"
#include "wizard/page_font.h"
#include "wizard/picture_decoder.h"
#include "wizard/picture_store.h"
#include "wizard/zt_prop_sheet.h"

namespace {

// Templates that give a page its special behaviour.
constexpr std::int32_t TEMPLATE_DRIVER_SETTINGS = 109;  // page 4
constexpr std::int32_t TEMPLATE_CONNECTION = 110;       // page 5
constexpr std::int32_t TEMPLATE_CONFIRMATION = 111;     // page 6
constexpr std::int32_t TEMPLATE_UPGRADING = 114;        // page 9

constexpr std::int32_t IDC_DEVICE_LIST = 1002;
constexpr std::int32_t IDC_PROGRESS = 1010;

enum class ButtonSet { YES_NO, OK_CANCEL, NONE, OK_ONLY };

QString YesText() { return IsJapanese() ? QStringLiteral("はい") : QStringLiteral("YES"); }
QString NoText() { return IsJapanese() ? QStringLiteral("いいえ") : QStringLiteral("NO"); }

// The caption of the page's boxes, like start-up's: the program's name.
QString BoxCaption() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

ButtonSet ButtonSetOf(std::int32_t nTemplateID) {
    switch (nTemplateID) {
        case 107: case 108: case 109: case 110: return ButtonSet::OK_CANCEL;
        case 114: return ButtonSet::NONE;
        case 116: case 118: case 120: return ButtonSet::OK_ONLY;
        default: return ButtonSet::YES_NO;  // 102, 111, 112, 113, 115, 117, 119, 121
    }
}

// The store's list of a picture kind; '/' and anything unknown fall back to the first list.
int KindIndex(std::int16_t nKind) {
    return nKind >= FIRST_PICTURE_ID + 1 && nKind < FIRST_PICTURE_ID + PICTURE_LIST_COUNT
               ? nKind - FIRST_PICTURE_ID
               : 0;
}

QWidget* CreateControl(const ControlTemplate& control, QWidget* pParent) {
    switch (control.kind) {
        case ControlKind::TEXT: {
            auto* pLabel = new QLabel(pParent);
            SetUpPageTextLabel(*pLabel);
            return pLabel;
        }
        case ControlKind::FRAME:
            return new QWidget(pParent);
        case ControlKind::BUTTON: {
            auto* pButton = new QPushButton(QString::fromUtf8(control.pszText), pParent);
            pButton->setAutoDefault(false);  // Enter answers the page, it does not step pictures
            return pButton;
        }
        case ControlKind::COMBO_BOX: {
            auto* pCombo = new QComboBox(pParent);
            pCombo->setEditable(true);
            pCombo->setInsertPolicy(QComboBox::NoInsert);
            return pCombo;
        }
        case ControlKind::PROGRESS_BAR: {
            auto* pBar = new QProgressBar(pParent);
            pBar->setRange(0, 100);
            pBar->setValue(0);
            pBar->setTextVisible(false);
            return pBar;
        }
    }
    return nullptr;
}

}  // namespace

PixelRect GetControlRect(const QWidget* pControl) {
    const QRect geometry = pControl->geometry();
    return {geometry.x(), geometry.y(), geometry.x() + geometry.width(), geometry.y() + geometry.height()};
}

void MoveControl(QWidget* pControl, PixelRect rect) {
    pControl->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    pControl->update();
}

CZTPropPage::CZTPropPage() = default;

CZTPropPage::~CZTPropPage() {
    // The worker only posts to this page; once it has returned nothing more can arrive. A
    // page destroyed while it sends stops the transfer at the next message, not at its end.
    m_bStopRequested = true;
    if (m_transfer.joinable()) m_transfer.join();
    m_title.Attach(nullptr);
}

void CZTPropPage::Create(CZTPropSheet* pSheet, const QFont& pageFont) {
    m_pSheet = pSheet;
    setFont(pageFont);
    const DialogTemplate* pTemplate = FindDialogTemplate(m_nTemplateID);
    if (!pTemplate) return;
    const DialogBaseUnits units = GetDialogBaseUnits(pageFont);
    const PixelRect page = DialogUnitsToPixels(0, 0, pTemplate->cx, pTemplate->cy, units);
    setFixedSize(page.Width(), page.Height());

    for (const ControlTemplate& control : pTemplate->controls) {
        QWidget* pControl = CreateControl(control, this);
        PixelRect rect = DialogUnitsToPixels(control.x, control.y, control.cx, control.cy, units);
        // The template's combo box height includes its dropped-down list; the closed box
        // keeps the height of its edit field.
        if (control.kind == ControlKind::COMBO_BOX) rect.bottom = rect.top + pControl->sizeHint().height();
        MoveControl(pControl, rect);
        pControl->setObjectName(QStringLiteral("ctl%1").arg(control.nID));
        pControl->setHidden(control.bHidden);
        pControl->setEnabled(!control.bDisabled);
        m_controls[control.nID] = pControl;
    }

    const std::pair<std::int32_t, void (CZTPropPage::*)()> steppers[] = {
        {1011, &CZTPropPage::OnFigure0Prev}, {1012, &CZTPropPage::OnFigure0Next},
        {1013, &CZTPropPage::OnFigure1Prev}, {1014, &CZTPropPage::OnFigure1Next}};
    for (const auto& [nID, handler] : steppers)
        if (auto* pButton = qobject_cast<QPushButton*>(GetDlgItem(nID)))
            QObject::connect(pButton, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
}

QWidget* CZTPropPage::GetDlgItem(std::int32_t nID) const {
    auto it = m_controls.find(nID);
    return it == m_controls.end() ? nullptr : it->second;
}

bool CZTPropPage::OnSetActive() {
    m_pSheet->setWindowTitle(TextFromCp932(GetMessageText(1)));
    if (!m_bTextsSet) {
        FillPage();
        m_bTextsSet = true;
    }
    SetUpButtons();
    if (m_nTemplateID == TEMPLATE_UPGRADING) StartTransfer();
    if (m_nTemplateID == TEMPLATE_CONFIRMATION) StartCheckTimer();
    return true;
}

void CZTPropPage::SetUpButtons() {
    if (QPushButton* pBack = m_pSheet->GetWizardButton(ID_WIZBACK)) pBack->hide();
    QPushButton* pNext = m_pSheet->GetWizardButton(ID_WIZNEXT);
    QPushButton* pCancel = m_pSheet->GetWizardButton(IDCANCEL);
    const QString yes = YesText();
    const QString no = NoText();
    const QString ok = QStringLiteral("OK");
    const QString cancel = IsJapanese() ? QStringLiteral("ｷｬﾝｾﾙ") : QStringLiteral("Cancel");

    auto set = [](QPushButton* pButton, const QString* pText) {
        if (!pButton) return;
        if (pText) pButton->setText(*pText);
        pButton->setVisible(pText != nullptr);
    };
    switch (ButtonSetOf(m_nTemplateID)) {
        case ButtonSet::YES_NO: set(pNext, &yes); set(pCancel, &no); break;
        case ButtonSet::OK_CANCEL: set(pNext, &ok); set(pCancel, &cancel); break;
        case ButtonSet::NONE: set(pNext, nullptr); set(pCancel, nullptr); break;
        case ButtonSet::OK_ONLY: set(pNext, &ok); set(pCancel, nullptr); break;
    }
}

void CZTPropPage::FillPage() {
    m_nLineHeight = QFontMetrics(font()).height();
    SetUpFigureSlots();
    for (int i = 0; i < m_nBindings; ++i) ApplyBinding(m_binding[i]);
    if (m_nTemplateID == TEMPLATE_DOWNLOAD_MODE) LayOutQuestionBesideButtons();

    if (m_nTemplateID == TEMPLATE_DRIVER_SETTINGS) {
        auto* pCombo = qobject_cast<QComboBox*>(GetDlgItem(IDC_DEVICE_LIST));
        if (pCombo) {
            m_deviceList = BuildDeviceList(m_pSheet->GetMidiOut());
            for (const MidiDeviceEntry& entry : m_deviceList)
                pCombo->addItem(QString::fromStdString(entry.name));
            pCombo->setCurrentIndex(m_deviceList.empty() ? -1 : 0);
        }
    }
}

void CZTPropPage::ApplyBinding(const PageBinding& binding) {
    QWidget* pControl = GetDlgItem(binding.nControlID);
    if (!pControl) return;
    auto* pLabel = qobject_cast<QLabel*>(pControl);
    const bool bEnglish = !IsJapanese();

    switch (binding.nRole) {
        case ROLE_TEXT:
            if (pLabel) pLabel->setText(TextFromCp932(GetMessageText(binding.nMessageID)));
            break;
        case ROLE_HEADING_BOLD:
        case ROLE_HEADING:
            if (!pLabel) break;
            m_title.Attach(pLabel);
            pLabel->setText(TextFromCp932(GetMessageText(binding.nMessageID)));
            m_title.SetHeadingFont(binding.nRole == ROLE_HEADING_BOLD, true);
            break;
        case ROLE_CAUTION_LABEL: {
            if (!m_bCautionShown) {
                pControl->hide();
                break;
            }
            PixelRect rect = LayOutCautionLabel(GetControlRect(pControl), m_nCautionTop, bEnglish);
            if (pLabel) {
                // One line, never cut: the fonts here set "CAUTION : " a little wider than
                // the label was drawn for.
                const QString text = TextFromCp932(GetMessageText(binding.nMessageID));
                pLabel->setText(text);
                pLabel->setWordWrap(false);
                const int nTextWidth = pLabel->fontMetrics().horizontalAdvance(text.trimmed());
                if (rect.Width() < nTextWidth) rect.right = rect.left + nTextWidth;
            }
            MoveControl(pControl, rect);
            break;
        }
        case ROLE_CAUTION_TEXT: {
            const std::string text = GetMessageText(binding.nMessageID);
            if (text.empty()) {
                pControl->hide();
                break;
            }
            if (pLabel) pLabel->setText(TextFromCp932(text));
            const PixelRect rect =
                LayOutCautionText(GetControlRect(pControl), CountTextLines(text), m_nLineHeight, bEnglish);
            MoveControl(pControl, rect);
            m_bCautionShown = true;
            m_nCautionTop = rect.top;
            break;
        }
        case ROLE_APPEND_COMMENT: {
            if (!pLabel) break;
            const int k = GetDownloadCommentGrowth(static_cast<int>(pLabel->text().count(QLatin1Char('\n'))));
            if (k == 0) break;
            pLabel->setText(pLabel->text() + QLatin1Char('\n') + TextFromCp932(GetMessageText(DOWNLOAD_COMMENT_ID)));
            PixelRect rect = GetControlRect(pControl);
            rect.bottom += k * m_nLineHeight;
            MoveControl(pControl, rect);  // the first slot gave up that height (SetUpFigureSlots)
            break;
        }
        default:
            break;
    }
}

void CZTPropPage::SetUpFigureSlots() {
    const auto findControl = [this](std::int32_t nControlID) -> std::optional<PixelRect> {
        QWidget* pControl = GetDlgItem(nControlID);
        if (!pControl) return std::nullopt;
        return GetControlRect(pControl);
    };
    // Not named slots: Qt's headers make that word a keyword.
    const std::vector<FigureSlotLayout> layouts =
        LayOutFigureSlots(*this, findControl, m_nLineHeight, GetLanguage(), g_config);
    for (std::size_t nSlot = 0; nSlot < layouts.size(); ++nSlot) {
        const FigureSlotLayout& slot = layouts[nSlot];
        m_nFigureKind[nSlot] = static_cast<std::int16_t>(slot.nPictureID);
        m_nFigureIndex[nSlot] = 0;
        m_nFigureCount[nSlot] = slot.nPictureCount;
        m_rcFigure[nSlot] = slot.area;
        if (slot.nPictureCount > 1) {
            for (std::int32_t nID : FIGURE_BUTTON_IDS[nSlot])
                if (QWidget* pButton = GetDlgItem(nID)) pButton->show();
        }
    }
}

void CZTPropPage::LayOutQuestionBesideButtons() {
    // The question wraps left of the first slot's stepping buttons: the page layout's rule
    // (page_layout.h), which the web page's wizard follows too.
    auto* pQuestion = qobject_cast<QLabel*>(GetDlgItem(IDC_DOWNLOAD_QUESTION));
    QWidget* pPrev = GetDlgItem(FIGURE_BUTTON_IDS[0][0]);
    if (m_nFigureCount[0] <= 1 || !pQuestion || !pPrev) return;
    const std::optional<QuestionBesideButtons> laidOut =
        ::LayOutQuestionBesideButtons(GetControlRect(pQuestion), GetControlRect(pPrev).left, GetDialogBaseUnits(font()),
                                      [pQuestion](int nWidth) { return pQuestion->heightForWidth(nWidth); });
    if (!laidOut) return;
    MoveControl(pQuestion, laidOut->question);
    m_rcFigure[1].top += laidOut->nGrowth;
}

int CZTPropPage::OnWizardNext() {
    if (m_nTemplateID == TEMPLATE_DRIVER_SETTINGS) {
        int nSelected = -1;
        if (auto* pCombo = qobject_cast<QComboBox*>(GetDlgItem(IDC_DEVICE_LIST))) {
            nSelected = pCombo->currentIndex();
            // Text typed into the edit field that names no entry selects nothing.
            if (nSelected >= 0 && pCombo->currentText() != pCombo->itemText(nSelected)) nSelected = -1;
        }
        g_nMidiOutDevice = GetChosenDevice(m_deviceList, nSelected);
    }
    if (m_nTemplateID == TEMPLATE_CONNECTION) {
        if (const auto& send = m_pSheet->GetServices().sendCheckMessage) send();
    }
    StopTimer();
    m_pSheet->GoToPage(m_nYesPage);
    return -1;
}

bool CZTPropPage::OnQueryCancel() {
    // Page 9 leaves only by itself. Closing the wizard while it sends would leave the instrument
    // with part of the data, so the user is asked first; confirmed, the worker stops at the
    // next message and its last request closes the wizard after saying how far it got.
    if (m_nTemplateID == TEMPLATE_UPGRADING) {
        // The worker may end while the question is open: then there is nothing left to stop.
        if (m_bTransferRunning && !m_bStopRequested && AskToStopTransfer() && m_bTransferRunning)
            m_bStopRequested = true;
        return false;
    }
    StopTimer();
    m_pSheet->GoToPage(m_nNoPage);
    return false;
}

void CZTPropPage::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_nTimerID || m_nTimerID == 0) return;
    if (const auto& send = m_pSheet->GetServices().sendCheckMessage) send();
    // The next interval counts from this send: a repeating timer keeps its own schedule, so
    // after a late tick the next one would come early.
    StartCheckTimer();
}

void CZTPropPage::StartCheckTimer() {
    StopTimer();
    // Precise: a coarse timer may fire up to 5 % early, and the check must not repeat
    // sooner than the instrument expects it.
    m_nTimerID = startTimer(CHECK_MESSAGE_INTERVAL_MS, Qt::PreciseTimer);
}

void CZTPropPage::StopTimer() {
    if (m_nTimerID == 0) return;
    killTimer(m_nTimerID);
    m_nTimerID = 0;
}

void CZTPropPage::StartTransfer() {
    // The worker of the last visit has posted its last request already; collect it.
    if (m_transfer.joinable()) m_transfer.join();
    auto* pBar = qobject_cast<QProgressBar*>(GetDlgItem(IDC_PROGRESS));
    const auto runTransfer = m_pSheet->GetServices().runTransfer;
    const std::int32_t nYesPage = m_nYesPage;
    m_bStopRequested = false;
    m_bTransferRunning = true;
    // Progress and the end reach the page through its event queue, so that only the sheet's
    // thread touches the bar and the navigation; requests to a page already gone are dropped.
    m_transfer = std::thread([this, pBar, runTransfer, nYesPage] {
        TransferOutcome outcome;
        if (runTransfer) {
            outcome = runTransfer(
                [this, pBar](int nPercent) {
                    QMetaObject::invokeMethod(this, [pBar, nPercent] { if (pBar) pBar->setValue(nPercent); },
                                              Qt::QueuedConnection);
                },
                [this] { return m_bStopRequested.load(); });
        }
        QMetaObject::invokeMethod(this, [this, nYesPage, outcome] {
            m_bTransferRunning = false;
            if (m_bStopRequested) {
                // Stopped during the end wait, every message had gone out: nothing to report.
                if (outcome.stopped) ShowTransferWarning(*outcome.stopped);
                m_pSheet->GoToPage(TARGET_CLOSE);
                return;
            }
            if (outcome.failure) ShowTransferWarning(GetTransferFailedText(*outcome.failure));
            else if (outcome.unconfirmed)
                ShowTransferWarning(GetTransferUnconfirmedText(*outcome.unconfirmed, outcome.checkedOutput));
            m_pSheet->GoToPage(nYesPage);
        }, Qt::QueuedConnection);
    });
}

void CZTPropPage::ShowTransferWarning(const std::string& text) {
    // The user answers page 10 by the instrument's display either way; the box says that the
    // data may be incomplete and what to do then. Captioned like start-up's boxes.
    ShowWarningBox(m_pSheet, BoxCaption(), QString::fromStdString(text));
}

bool CZTPropPage::AskToStopTransfer() {
    // No is the default: a stray Enter must not cut an upgrade short.
    QMessageBox box(QMessageBox::Warning, BoxCaption(), QString::fromStdString(GetTransferStopQuestionText()),
                    QMessageBox::NoButton, m_pSheet);
    box.setFont(GetPageFont());
    QPushButton* pYes = box.addButton(YesText(), QMessageBox::YesRole);
    box.setDefaultButton(box.addButton(NoText(), QMessageBox::NoRole));
    box.exec();
    return box.clickedButton() == pYes;
}

void CZTPropPage::StepFigure(int nSlot, int nStep) {
    m_nFigureIndex[nSlot] += nStep;
    QWidget* pPrev = GetDlgItem(FIGURE_BUTTON_IDS[nSlot][0]);
    QWidget* pNext = GetDlgItem(FIGURE_BUTTON_IDS[nSlot][1]);
    if (nStep < 0) {
        if (pNext) pNext->setEnabled(true);
        if (pPrev && m_nFigureIndex[nSlot] == 0) pPrev->setEnabled(false);
    } else {
        if (pPrev) pPrev->setEnabled(true);
        if (pNext && m_nFigureCount[nSlot] - m_nFigureIndex[nSlot] == 1) pNext->setEnabled(false);
    }
    // From x = 0, so that a picture moved to the page's left edge is cleared as well.
    const PixelRect& slot = m_rcFigure[nSlot];
    update(QRect(0, slot.top, slot.right, slot.Height()));
}

void CZTPropPage::paintEvent(QPaintEvent*) { OnPaint(); }

void CZTPropPage::OnPaint() {
    QPainter dc(this);
    const PixelRect client{0, 0, width(), height()};
    for (int s = 0; s < FIGURE_SLOTS; ++s) {
        if (m_nFigureCount[s] == 0) continue;
        const PictureImage* p = g_pictureStore.Find(KindIndex(m_nFigureKind[s]), m_nFigureIndex[s]);
        if (!p || !p->pBytes) continue;
        DrawFigure(dc, p->Bytes(), m_rcFigure[s], client);
    }
}

void CZTPropPage::DrawFigure(QPainter& dc, std::span<const std::uint8_t> p, PixelRect R, PixelRect C) {
    const QImage picture = DecodePicture(p);
    if (picture.isNull()) return;  // not a picture the drawing knows: the slot stays blank
    const PixelRect dest = ComputeFigureDestination(R, C, picture.width(), picture.height());
    if (dest.Width() <= 0 || dest.Height() <= 0) return;
    dc.drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), picture);
}
