#include "user_dialogs.hpp"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace heptapak {

namespace {

const QString kCaption = QStringLiteral("heptapak");
// Bank files carry any name and extension.
const QString kAllFiles = QStringLiteral("All files (*)");

std::optional<QString> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<QString> SystemDialogs::AskOpenFileName(QWidget* parent, const QString& proposed) {
    // Open in the folder of the last file without choosing it again for the user.
    const QString folder = proposed.isEmpty() ? QString() : QFileInfo(proposed).absolutePath();
    return Chosen(QFileDialog::getOpenFileName(parent, QString(), folder, kAllFiles));
}

std::optional<QString> SystemDialogs::AskSaveFileName(QWidget* parent, const QString& proposed) {
    // Saving over the loaded file is the usual case, so the dialog does not ask again.
    return Chosen(QFileDialog::getSaveFileName(parent, QString(), proposed, kAllFiles, nullptr,
                                               QFileDialog::DontConfirmOverwrite));
}

void SystemDialogs::ShowError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, kCaption, text);
}

void SystemDialogs::ShowWarning(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, kCaption, text);
}

}  // namespace heptapak
