#include "wizard/title_static.h"

#include <QLabel>

void CTitleStatic::SetHeadingFont(bool bBold, bool bUnderline) {
    m_bBold = bBold;
    m_bUnderline = bUnderline;
    if (!m_pLabel) return;  // no control whose font could be read: the dialog font stays

    QFont font(m_pLabel->font().family());
    font.setPixelSize(12);
    font.setWeight(bBold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    font.setUnderline(bUnderline);
    font.setStrikeOut(false);
    m_font = font;
    m_pLabel->setFont(m_font);
}
