// CZTPropSheet: the wizard as one modal dialog. It holds the sixteen pages of the page table,
// shows one at a time above the three wizard buttons, and switches pages only through
// GoToPage: the forward button is the current page's Yes, and the cancel button, Escape and
// the close box are its No. It closes only when a page asks for it.
#pragma once

#include <cstdint>

#include <QDialog>

#include "wizard/page_navigation.h"
#include "wizard/page_table.h"
#include "wizard/wizard_services.h"
#include "wizard/zt_prop_page.h"

class MidiOut;
class QPushButton;
class QStackedWidget;

// Control ids of the sheet's buttons.
constexpr int ID_WIZBACK = 12323;
constexpr int ID_WIZNEXT = 12324;
constexpr int IDCANCEL = 2;

class CZTPropSheet : public QDialog {
public:
    // midiOut lists the outputs offered on page 4; it must outlive the sheet.
    CZTPropSheet(WizardServices services, MidiOut& midiOut);
    ~CZTPropSheet() override;

    // A page number 1 to 16, 0 for the page before, -1 to close the wizard. Runs on the
    // sheet's thread.
    void GoToPage(std::int32_t nTarget);

    std::int32_t GetCurPage() const { return m_nav.m_nCurPage; }
    std::int32_t GetPrevPage() const { return m_nav.m_nPrevPage; }
    // Page n (1 to 16).
    CZTPropPage& GetPage(int n) { return m_page[n - 1]; }
    CZTPropPage& GetActivePage() { return GetPage(m_nav.m_nCurPage); }
    // The Back, forward or cancel button by its id, or null.
    QPushButton* GetWizardButton(int nID) const;

    const WizardServices& GetServices() const { return m_services; }
    MidiOut& GetMidiOut() const { return m_midiOut; }

    // The No answer of the current page: Escape, and whatever else would cancel the dialog.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetActivePage(int nIndex);

    WizardServices m_services;
    MidiOut& m_midiOut;
    CWizardNavigation m_nav;
    QStackedWidget* m_pPageArea = nullptr;
    QPushButton* m_pBack = nullptr;
    QPushButton* m_pNext = nullptr;
    QPushButton* m_pCancel = nullptr;
    bool m_bStarted = false;
    CZTPropPage m_page[PAGE_COUNT];
};
