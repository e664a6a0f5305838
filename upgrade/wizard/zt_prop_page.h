// ZT is the prefix the wizard's property sheet and page classes carry (CZTPropSheet, CZTPropPage).
// CZTPropPage: the one class behind all sixteen wizard pages. It builds its controls from its
// template, fills them from the catalogue and the configuration on its first activation (with
// the layout rules of the caution text, the download comment and the figure slots), sets the
// sheet's caption and buttons on every activation, turns the user's answers into navigation
// requests, and runs the page's own activity: the device list on page 4, the check message on
// pages 5 and 6, the transmission worker on page 9, the pictures of the figure slots.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <QWidget>

#include "midi/midi_device_list.h"
#include "wizard/figure_geometry.h"
#include "wizard/page_layout.h"
#include "wizard/page_table.h"
#include "wizard/title_static.h"

class CZTPropSheet;
class QPainter;

// The connection check repeats this often while page 6 is shown.
constexpr int CHECK_MESSAGE_INTERVAL_MS = 2800;

class CZTPropPage : public QWidget, public CPageDescription {
public:
    CZTPropPage();
    ~CZTPropPage() override;

    // Makes the page's controls from its template (SetTemplate first) in the page font.
    void Create(CZTPropSheet* pSheet, const QFont& pageFont);

    bool OnSetActive();
    // Yes: the page's side work, then the Yes target. -1: the sheet takes no step of its own.
    int OnWizardNext();
    // No (cancel button, Escape, close box): the No target. false: the sheet is not cancelled.
    bool OnQueryCancel();

    void OnFigure0Prev() { StepFigure(0, -1); }
    void OnFigure0Next() { StepFigure(0, +1); }
    void OnFigure1Prev() { StepFigure(1, -1); }
    void OnFigure1Next() { StepFigure(1, +1); }

    // Draws the picture image p into slot R of a page whose client area is C.
    static void DrawFigure(QPainter& dc, std::span<const std::uint8_t> p, PixelRect R, PixelRect C);

    // The control with this id, or null.
    QWidget* GetDlgItem(std::int32_t nID) const;

    bool m_bTextsSet = false;
    CTitleStatic m_title;
    std::int16_t m_nFigureKind[FIGURE_SLOTS] = {};
    std::int32_t m_nFigureIndex[FIGURE_SLOTS] = {};
    std::int32_t m_nFigureCount[FIGURE_SLOTS] = {};
    PixelRect m_rcFigure[FIGURE_SLOTS];
    bool m_bCautionShown = false;
    std::int32_t m_nCautionTop = 0;
    int m_nTimerID = 0;
    std::int32_t m_nLineHeight = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void FillPage();
    void ApplyBinding(const PageBinding& binding);
    // The slots and their stepping buttons as the page layout sets them up.
    void SetUpFigureSlots();
    void LayOutQuestionBesideButtons();
    void SetUpButtons();
    // Page 6: the check message again CHECK_MESSAGE_INTERVAL_MS after the last send.
    void StartCheckTimer();
    void StopTimer();
    void StartTransfer();
    // Page 9's box before page 10 when the data may not have arrived whole (a UTF-8 text).
    void ShowTransferWarning(const std::string& text);
    // Page 9 asked to close while it sends: true when the user confirms that it stops.
    bool AskToStopTransfer();
    void StepFigure(int nSlot, int nStep);
    void OnPaint();

    CZTPropSheet* m_pSheet = nullptr;
    std::map<std::int32_t, QWidget*> m_controls;
    std::vector<MidiDeviceEntry> m_deviceList;  // page 4, built once
    std::thread m_transfer;                      // page 9, a new one at each visit
    bool m_bTransferRunning = false;             // page 9: from the start until the worker's last request
    std::atomic<bool> m_bStopRequested{false};   // page 9: the user chose to close; read by the worker
};

// A control's rectangle in its page's client coordinates, and moving it there.
PixelRect GetControlRect(const QWidget* pControl);
void MoveControl(QWidget* pControl, PixelRect rect);
