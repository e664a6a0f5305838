// Shared by the wizard tests: a MIDI output list of our own, recording stand-ins for the
// check message and the transmission, and a sheet shown on the offscreen platform.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "midi/midi_out.h"
#include "model/message_catalogue.h"
#include "wizard/wizard_services.h"
#include "wizard/zt_prop_sheet.h"

// Outputs by name; an empty name stands for an output whose name cannot be read.
class FakeMidiOut final : public MidiOut {
public:
    explicit FakeMidiOut(std::vector<std::string> names = {}) : m_names(std::move(names)) {}
    uint32_t CountOutputs() const override { return static_cast<uint32_t>(m_names.size()); }
    std::optional<std::string> GetOutputName(uint32_t nDevice) const override {
        if (nDevice >= m_names.size() || m_names[nDevice].empty()) return std::nullopt;
        return m_names[nDevice];
    }
    MidiResult Open(uint32_t) override { return MidiResult::OPEN_FAILED; }
    MidiResult Send(std::span<const uint8_t>, MidiBlockKind) override { return MidiResult::NOT_OPEN; }
    MidiResult Close() override { return MidiResult::OK; }

    std::vector<std::string> m_names;
};

// Counts check messages (with the time of each) and runs transmissions that report the
// given steps of progress, each transmission waiting, if asked, until the test lets it end.
class RecordingServices {
public:
    WizardServices Services() {
        WizardServices services;
        services.sendCheckMessage = [this] {
            m_checkTimes.push_back(std::chrono::steady_clock::now());
        };
        services.runTransfer = [this](std::function<void(int)> setProgress, std::function<bool()>) {
            {
                std::lock_guard lock(m_mutex);
                m_transferThread = std::this_thread::get_id();
            }
            ++m_nTransfersStarted;
            for (int nPercent : m_progressSteps) setProgress(nPercent);
            if (m_bHoldTransfers) {
                std::unique_lock lock(m_mutex);
                m_released.wait(lock, [this] { return m_nReleases > 0 || m_bReleaseAll; });
                if (m_nReleases > 0) --m_nReleases;
            }
            ++m_nTransfersDone;
            return m_transferOutcome;
        };
        return services;
    }
    // Lets one held transmission end.
    void ReleaseTransfer() {
        {
            std::lock_guard lock(m_mutex);
            ++m_nReleases;
        }
        m_released.notify_all();
    }
    std::thread::id TransferThread() {
        std::lock_guard lock(m_mutex);
        return m_transferThread;
    }
    // Lets every transmission end, those running and those still to come.
    void ReleaseAll() {
        {
            std::lock_guard lock(m_mutex);
            m_bReleaseAll = true;
        }
        m_released.notify_all();
    }
    int CheckMessages() const { return static_cast<int>(m_checkTimes.size()); }

    std::vector<std::chrono::steady_clock::time_point> m_checkTimes;
    std::vector<int> m_progressSteps{0, 25, 50, 75, 100};
    std::atomic<bool> m_bHoldTransfers{false};
    std::atomic<int> m_nTransfersStarted{0};
    std::atomic<int> m_nTransfersDone{0};
    TransferOutcome m_transferOutcome;  // what each transmission reports

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    int m_nReleases = 0;
    bool m_bReleaseAll = false;
    std::thread::id m_transferThread;
};

// Runs act, answering each message box that opens meanwhile with its button of role; the
// number of boxes answered. Page 9 asks before it closes while it sends.
inline int AnswerBoxes(QMessageBox::ButtonRole role, const std::function<void()>& act) {
    int nBoxes = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox) return;
        ++nBoxes;
        for (QAbstractButton* pButton : pBox->buttons())
            if (pBox->buttonRole(pButton) == role) pButton->click();
    });
    watcher.start(20);
    act();
    watcher.stop();
    return nBoxes;
}

inline QPushButton* NextButton(CZTPropSheet& sheet) { return sheet.GetWizardButton(ID_WIZNEXT); }
inline QPushButton* CancelButton(CZTPropSheet& sheet) { return sheet.GetWizardButton(IDCANCEL); }

// Clicks the forward (Yes) or cancel (No) button of the sheet, as the user does.
inline void ClickYes(CZTPropSheet& sheet) { QTest::mouseClick(NextButton(sheet), Qt::LeftButton); }
inline void ClickNo(CZTPropSheet& sheet) { QTest::mouseClick(CancelButton(sheet), Qt::LeftButton); }

// Waits until page n is shown (page 9 leaves by itself).
inline bool WaitForPage(CZTPropSheet& sheet, int n, int nTimeoutMs = 5000) {
    return QTest::qWaitFor([&] { return sheet.GetCurPage() == n; }, nTimeoutMs);
}

// Shows the wizard and answers Yes up to page 4, whose first showing lists the MIDI outputs;
// onPageTwo runs while page 2 asks the user to connect the instrument (where an interface is
// plugged in or a MIDI service started).
inline testing::AssertionResult ShowUpToPageFour(CZTPropSheet& sheet, const std::function<void()>& onPageTwo = {}) {
    sheet.show();
    if (!QTest::qWaitForWindowExposed(&sheet)) return testing::AssertionFailure() << "the wizard was never shown";
    ClickYes(sheet);
    if (sheet.GetCurPage() != 2) return testing::AssertionFailure() << "page 1 led to page " << sheet.GetCurPage();
    if (onPageTwo) onPageTwo();
    for (int nStep = 0; nStep < 3 && sheet.GetCurPage() != 4; ++nStep) ClickYes(sheet);
    if (sheet.GetCurPage() != 4) return testing::AssertionFailure() << "stopped at page " << sheet.GetCurPage();
    return testing::AssertionSuccess();
}

// The same on to page 9, whose start sends the upgrade data.
inline testing::AssertionResult ShowUpToPageNine(CZTPropSheet& sheet) {
    if (testing::AssertionResult walk = ShowUpToPageFour(sheet); !walk) return walk;
    for (int nStep = 0; nStep < 8 && sheet.GetCurPage() != 9; ++nStep) ClickYes(sheet);
    if (sheet.GetCurPage() != 9) return testing::AssertionFailure() << "stopped at page " << sheet.GetCurPage();
    return testing::AssertionSuccess();
}
