#include "wizard/zt_prop_sheet.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "wizard/page_font.h"

CZTPropSheet::CZTPropSheet(WizardServices services, MidiOut& midiOut)
    : m_services(std::move(services)), m_midiOut(midiOut) {
    const QFont pageFont = GetPageFont();
    setFont(pageFont);  // the buttons too, so that their Japanese labels have glyphs
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    m_pPageArea = new QStackedWidget(this);
    for (int n = 1; n <= PAGE_COUNT; ++n) {
        CZTPropPage& page = m_page[n - 1];
        LoadPageDescription(n, page);
        page.Create(this, pageFont);
        m_pPageArea->addWidget(&page);  // page n is index n - 1
    }

    auto* pLine = new QFrame(this);
    pLine->setFrameShape(QFrame::HLine);
    pLine->setFrameShadow(QFrame::Sunken);

    // Button size of a wizard: 50 × 14 dialog units.
    const PixelRect button = DialogUnitsToPixels(0, 0, 50, 14, GetDialogBaseUnits(pageFont));
    auto makeButton = [&](int nID) {
        auto* pButton = new QPushButton(this);
        pButton->setObjectName(QStringLiteral("button%1").arg(nID));
        pButton->setFixedSize(button.Width(), button.Height());
        pButton->setAutoDefault(false);
        // A hidden button keeps its place, so that the sheet keeps its size on every page.
        QSizePolicy policy = pButton->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        pButton->setSizePolicy(policy);
        return pButton;
    };
    m_pBack = makeButton(ID_WIZBACK);
    m_pBack->setText(QStringLiteral("< Back"));
    m_pNext = makeButton(ID_WIZNEXT);
    m_pNext->setDefault(true);
    m_pCancel = makeButton(IDCANCEL);
    connect(m_pNext, &QPushButton::clicked, this, [this] { GetActivePage().OnWizardNext(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { GetActivePage().OnQueryCancel(); });

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    pButtons->addWidget(m_pBack);
    pButtons->addWidget(m_pNext);
    pButtons->addSpacing(button.Height() / 2);
    pButtons->addWidget(m_pCancel);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
    pLayout->addWidget(m_pPageArea);
    pLayout->addWidget(pLine);
    pLayout->addLayout(pButtons);
}

CZTPropSheet::~CZTPropSheet() = default;

QPushButton* CZTPropSheet::GetWizardButton(int nID) const {
    switch (nID) {
        case ID_WIZBACK: return m_pBack;
        case ID_WIZNEXT: return m_pNext;
        case IDCANCEL: return m_pCancel;
        default: return nullptr;
    }
}

void CZTPropSheet::GoToPage(std::int32_t nTarget) {
    const PageSwitch next = m_nav.GoToPage(nTarget);
    switch (next.kind) {
        case PageSwitch::CLOSE_WIZARD:
            QDialog::done(1);  // not through reject(): closing asks no page
            break;
        case PageSwitch::SHOW_PAGE:
            SetActivePage(next.nPage - 1);
            break;
        case PageSwitch::NONE:
            break;
    }
}

void CZTPropSheet::SetActivePage(int nIndex) {
    m_pPageArea->setCurrentIndex(nIndex);
    m_page[nIndex].OnSetActive();
}

void CZTPropSheet::showEvent(QShowEvent* event) {
    // The sheet opens on page 1, activated once its window exists.
    if (!m_bStarted) {
        m_bStarted = true;
        SetActivePage(m_nav.m_nCurPage - 1);
    }
    QDialog::showEvent(event);
}

void CZTPropSheet::reject() { GetActivePage().OnQueryCancel(); }

void CZTPropSheet::closeEvent(QCloseEvent* event) {
    event->ignore();
    GetActivePage().OnQueryCancel();
}
