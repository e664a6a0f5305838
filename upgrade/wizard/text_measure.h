// How the page font sets the pages' texts, for laying a page out without showing it: upgrade
// --check measures the caution notes with it. The wizard's own measure (CPageFontMeasure,
// page_font.h) asks Qt about the font and the labels the pages use, so that the check sees
// what the wizard draws.
#pragma once

#include <string>

#include "wizard/figure_geometry.h"

class CTextMeasure {
public:
    virtual ~CTextMeasure() = default;
    // The page font's base units, which turn dialog units into pixels.
    virtual DialogBaseUnits GetBaseUnits() const = 0;
    // The height of one line of the page font, by which the pages grow their texts.
    virtual int GetLineHeight() const = 0;
    // The height in pixels that a text label of the pages needs to show the CP932 text whole
    // when its lines wrap at nWidth pixels.
    virtual int GetWrappedHeight(const std::string& cp932, int nWidth) const = 0;
};
