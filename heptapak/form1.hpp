// Form1, the one window of heptapak: four buttons to load a bank file, convert it in
// either direction and save the result. It owns the converter state for its whole life.
#pragma once

#include "converter.hpp"

#include <QWidget>

class QPushButton;

namespace heptapak {

class UserDialogs;

class Form1 final : public QWidget {
public:
    explicit Form1(UserDialogs& dialogs, QWidget* parent = nullptr);

    const Converter& converter() const { return converter_; }
    // The path the file dialogs propose: the last file loaded or saved.
    const QString& dialogFileName() const { return dialogFileName_; }

private:
    QPushButton* AddButton(const char* name, const char* caption, int top);
    void LoadBankFile();
    void SaveBankFile();
    void RunConversion(ConversionOutcome (Converter::*conversion)());

    UserDialogs& dialogs_;
    Converter converter_;
    QString dialogFileName_;
};

}  // namespace heptapak
