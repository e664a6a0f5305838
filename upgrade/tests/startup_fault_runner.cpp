// startup_fault_runner IMAGES_DIR: upgrade's start-up in a process of its own, for the fault
// tests, which run it as another user where a file must be unreadable. The user interface
// seam prints what the user would see, one line each:
//   warning<TAB>CAPTION<TAB>TEXT     a message box
//   wizard                           the wizard was reached
//   page P slot S drawn|blank        a figure slot of page 2 once painted
// The exit status is the program's own (ExitInstance). The language follows LC_ALL.
#include <cstdio>

#include <QApplication>
#include <QImage>

#include "midi/midi_device_list.h"
#include "midi/midi_out.h"
#include "transmit/sysex_sender.h"
#include "app/upgrade_app.h"
#include "wizard/zt_prop_sheet.h"

namespace {

class NoOutputs final : public MidiOut {
public:
    uint32_t CountOutputs() const override { return 0; }
    std::optional<std::string> GetOutputName(uint32_t) const override { return std::nullopt; }
    MidiResult Open(uint32_t) override { return MidiResult::NO_DEVICE; }
    MidiResult Send(std::span<const uint8_t>, MidiBlockKind) override { return MidiResult::NOT_OPEN; }
    MidiResult Close() override { return MidiResult::OK; }
};

void PrintLine(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// Whether anything but the page's background shows inside the slot.
bool SlotIsBlank(CZTPropPage& page, int nSlot) {
    const QImage image = page.grab().toImage();
    const QRgb background = page.palette().color(QPalette::Window).rgb();
    const PixelRect& rect = page.m_rcFigure[nSlot];
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, image.height()); ++y) {
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, image.width()); ++x) {
            if (image.pixel(x, y) != background) return false;
        }
    }
    return true;
}

class PrintingUserInterface final : public CAppUserInterface {
public:
    void ShowWarning(const QString& caption, const QString& text) override {
        PrintLine(QStringLiteral("warning\t%1\t%2").arg(caption, text));
    }
    void RunWizard(CZTPropSheet& sheet) override {
        PrintLine(QStringLiteral("wizard"));
        sheet.show();
        sheet.GoToPage(2);
        CZTPropPage& page = sheet.GetActivePage();
        for (int s = 0; s < FIGURE_SLOTS; ++s) {
            if (page.m_nFigureCount[s] == 0) continue;
            PrintLine(QStringLiteral("page %1 slot %2 %3")
                          .arg(sheet.GetCurPage())
                          .arg(s)
                          .arg(SlotIsBlank(page, s) ? "blank" : "drawn"));
        }
        sheet.hide();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: startup_fault_runner IMAGES_DIR\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    NoOutputs midiOut;
    WizardServices services;
    services.sendCheckMessage = [] {};
    services.runTransfer = [](std::function<void(int)>, std::function<bool()>) { return TransferOutcome{}; };
    PrintingUserInterface ui;
    CUpgradeApp app(g_upgradeData, midiOut, services, ui, QString::fromLocal8Bit(argv[1]));
    app.InitInstance();
    std::fflush(stdout);
    return app.ExitInstance();
}
