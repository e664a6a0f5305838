#include "wizard/page_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include "setup/cp932.h"

QFont GetPageFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    const QStringList families = QFontDatabase::families();
    for (const QString& face : {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")}) {
        if (families.contains(face)) {
            font.setFamily(face);
            break;
        }
    }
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

QString TextFromCp932(const std::string& cp932) {
    return QString::fromStdString(Cp932ToUtf8(cp932));
}
