// The font of the wizard pages and what dialog units are in it.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "wizard/figure_geometry.h"
#include "wizard/text_measure.h"

// 9 points of "ＭＳ Ｐゴシック" where installed (under that name or "MS PGothic"), else the
// proportional IPA gothic ("IPAPGothic" or "IPA Pゴシック", drawn to the same metrics), else
// the system's sans-serif font.
QFont GetPageFont();
// Average width of the Latin letters and the character height of font, in pixels.
DialogBaseUnits GetDialogBaseUnits(const QFont& font);
// Sets label up as the pages' text labels are: plain text, word-wrapped, at the top left.
void SetUpPageTextLabel(QLabel& label);
// The page font and a text label of the pages, as the wizard lays them out; needs a
// QApplication (on the offscreen platform where there is no display).
class CPageFontMeasure final : public CTextMeasure {
public:
    CPageFontMeasure();
    DialogBaseUnits GetBaseUnits() const override;
    int GetLineHeight() const override;
    int GetWrappedHeight(const std::string& cp932, int nWidth) const override;

private:
    QFont m_font;
    mutable QLabel m_label;  // measures texts for their width; never shown
};
// A modal warning box with one OK button, captioned caption, in the page font: its texts are
// the wizard's, so they are set like the pages (a Japanese text in the proportional gothic).
void ShowWarningBox(QWidget* pParent, const QString& caption, const QString& text);
// A CP932 byte string of the catalogue or of common.txt, for showing.
QString TextFromCp932(const std::string& cp932);
