// What the window asks of the user and tells the user: the Open and Save file dialogs and
// the message boxes, behind one small interface so that tests can answer them.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace heptapak {

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // Each returns the chosen path, or nothing when the user cancelled. `proposed` is the
    // path used last (empty at first).
    virtual std::optional<QString> AskOpenFileName(QWidget* parent, const QString& proposed) = 0;
    virtual std::optional<QString> AskSaveFileName(QWidget* parent, const QString& proposed) = 0;
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    virtual void ShowWarning(QWidget* parent, const QString& text) = 0;
};

// The system's file dialogs and message boxes.
class SystemDialogs final : public UserDialogs {
public:
    std::optional<QString> AskOpenFileName(QWidget* parent, const QString& proposed) override;
    std::optional<QString> AskSaveFileName(QWidget* parent, const QString& proposed) override;
    void ShowError(QWidget* parent, const QString& text) override;
    void ShowWarning(QWidget* parent, const QString& text) override;
};

}  // namespace heptapak
