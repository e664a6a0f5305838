#include "wizard/page_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>

#include "model/cp932.h"

QFont GetPageFont() {
    // Chosen by the family Qt actually resolves, not by the list of families: fontconfig names
    // a family in the locale's language (IPAPGothic is "IPA Pゴシック" under a Japanese
    // locale), and a family asked for by a name it does not know quietly becomes another, such
    // as the fixed-pitch IPAGothic.
    for (const QString& face : {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")}) {
        QFont font(face, 9, QFont::Normal);
        if (QFontInfo(font).family().compare(face, Qt::CaseInsensitive) == 0) return font;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    font.setBold(false);
    return font;
}

DialogBaseUnits GetDialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int nLetters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(nLetters / 26 + 1) / 2, metrics.height()};
}

void SetUpPageTextLabel(QLabel& label) {
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

CPageFontMeasure::CPageFontMeasure() : m_font(GetPageFont()) {
    m_label.setFont(m_font);
    SetUpPageTextLabel(m_label);
}

DialogBaseUnits CPageFontMeasure::GetBaseUnits() const { return GetDialogBaseUnits(m_font); }

int CPageFontMeasure::GetLineHeight() const { return QFontMetrics(m_font).height(); }

// The label's own answer, which is the layout it draws.
int CPageFontMeasure::GetWrappedHeight(const std::string& cp932, int nWidth) const {
    m_label.setText(TextFromCp932(cp932));
    return m_label.heightForWidth(nWidth);
}

QString TextFromCp932(const std::string& cp932) {
    return QString::fromStdString(Cp932ToUtf8(cp932));
}

void ShowWarningBox(QWidget* pParent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, pParent);
    box.setFont(GetPageFont());
    box.exec();
}
