// The heading label of a page: takes over an existing static text of the page and gives it
// a heading font of its own (12 pixels, bold or normal, underlined or not).
#pragma once

#include <QFont>

class QLabel;

class CTitleStatic {
public:
    // Takes over label, which stays owned by the page that made it.
    void Attach(QLabel* pLabel) { m_pLabel = pLabel; }
    QLabel* GetLabel() const { return m_pLabel; }

    // Records the flags; when a label is attached, gives it the heading font in the face of
    // its current font.
    void SetHeadingFont(bool bBold, bool bUnderline);

    bool m_bBold = false;
    bool m_bUnderline = false;
    QFont m_font;

private:
    QLabel* m_pLabel = nullptr;
};
