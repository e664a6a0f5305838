#include "form1.hpp"

#include "bank_file.hpp"
#include "user_dialogs.hpp"

#include <QFontMetrics>
#include <QPushButton>
#include <QStringList>

#include <algorithm>

namespace heptapak {

namespace {

constexpr int kClientWidth = 104;
constexpr int kClientHeight = 126;
constexpr int kButtonLeft = 8;
constexpr int kButtonWidth = 89;
constexpr int kButtonHeight = 25;
// Room a push button's frame and margins take from its caption.
constexpr int kButtonPadding = 12;
constexpr qreal kSmallestPointSize = 6.0;

// The window was laid out for a small system font; with a larger default font the
// captions would be cut off, so the window's font shrinks until the widest one fits.
QFont FontFittingCaptions(QFont font, const QStringList& captions) {
    const auto widest = [&](const QFont& f) {
        const QFontMetrics metrics(f);
        int width = 0;
        for (const QString& caption : captions) width = std::max(width, metrics.horizontalAdvance(caption));
        return width;
    };
    while (widest(font) + kButtonPadding > kButtonWidth && font.pointSizeF() - 0.5 >= kSmallestPointSize) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    return font;
}

}  // namespace

Form1::Form1(UserDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Form1"));
    resize(kClientWidth, kClientHeight);

    QPushButton* load = AddButton("load", "LoadSysexBank", 0);
    QPushButton* convert = AddButton("convert", "Convert 7>8bit", 32);
    QPushButton* reconvert = AddButton("Reconvert", "Convert 8>7bit", 64);
    QPushButton* save = AddButton("save", "SaveBank", 96);
    setFont(FontFittingCaptions(font(), {load->text(), convert->text(), reconvert->text(), save->text()}));

    // Tab goes load, save, then the two conversions.
    setTabOrder(load, save);
    setTabOrder(save, convert);
    setTabOrder(convert, reconvert);
    load->setFocus();

    connect(load, &QPushButton::clicked, this, [this] { LoadBankFile(); });
    connect(convert, &QPushButton::clicked, this, [this] { RunConversion(&Converter::Convert7To8); });
    connect(reconvert, &QPushButton::clicked, this, [this] { RunConversion(&Converter::Convert8To7); });
    connect(save, &QPushButton::clicked, this, [this] { SaveBankFile(); });
}

QPushButton* Form1::AddButton(const char* name, const char* caption, int top) {
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(kButtonLeft, top, kButtonWidth, kButtonHeight);
    return button;
}

void Form1::LoadBankFile() {
    const std::optional<QString> path = dialogs_.AskOpenFileName(this, dialogFileName_);
    if (!path) return;
    const ReadResult file = ReadBankFile(*path);
    if (!file.ok()) {
        dialogs_.ShowError(this, file.error);
        return;
    }
    converter_.Load(file.bytes);
    dialogFileName_ = *path;
}

void Form1::RunConversion(ConversionOutcome (Converter::*conversion)()) {
    const ConversionOutcome outcome = (converter_.*conversion)();
    if (!outcome.ok()) {
        dialogs_.ShowError(this, QString::fromStdString(DescribeError(outcome)));
        return;
    }
    if (outcome.undecoded.count > 0) {
        dialogs_.ShowWarning(this, QString::fromStdString(DescribeUndecoded(outcome.undecoded)));
    }
}

void Form1::SaveBankFile() {
    if (!converter_.HasResult()) {
        dialogs_.ShowError(this, converter_.IsLoaded()
                                     ? QStringLiteral("Nothing to save: the loaded bank has not been converted.")
                                     : QStringLiteral("Nothing to save: load a bank file and convert it first."));
        return;
    }
    const std::optional<QString> path = dialogs_.AskSaveFileName(this, dialogFileName_);
    if (!path) return;
    const QString error = WriteBankFile(*path, converter_.SavedBytes());
    if (!error.isEmpty()) {
        dialogs_.ShowError(this, error);
        return;
    }
    dialogFileName_ = *path;
}

}  // namespace heptapak
