// Rectangle arithmetic of the wizard pages, free of any window: dialog units to pixels, the
// layout rules of the caution text, the download comment and the figure slots, and where a
// picture is drawn inside its slot. Every rectangle is (left, top, right, bottom) in pixels
// with right and bottom outside it, as the page's client coordinates count them.
#pragma once

#include <cstdint>

struct PixelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

// Base units of the page font: average character width and character height in pixels.
struct DialogBaseUnits {
    int nCharWidth;
    int nCharHeight;
};

// x × width / 4 and y × height / 8, rounded to the nearest pixel as the dialog manager does.
PixelRect DialogUnitsToPixels(int x, int y, int cx, int cy, DialogBaseUnits units);

// The caution text of nLines lines grows upward past three lines, its bottom staying; in
// English it also starts two line heights further right.
PixelRect LayOutCautionText(PixelRect text, int nLines, int nLineHeight, bool bEnglish);
// The caution label reaches from the caution text's top to its own bottom; 24 pixels wider
// in English, where "CAUTION : " is longer.
PixelRect LayOutCautionLabel(PixelRect label, std::int32_t nCautionTop, bool bEnglish);
// A figure slot from its frame: in English 406/348 as wide and 12/13 as high, truncated.
PixelRect LayOutFigureSlot(PixelRect frame, bool bEnglish);

// Where a picture of bw × bh pixels is drawn in slot R of a page whose client area is C:
// the slot is cut at the client's right edge (and moved to x = 0 when the picture would not
// fit in what is left), then the picture is shrunk in steps of 1/512 to fit with its aspect
// kept, never enlarged, placed at the slot's top-left corner. 32-bit integer arithmetic,
// quotients truncated toward zero. An empty rectangle when nothing can be drawn.
PixelRect ComputeFigureDestination(PixelRect R, PixelRect C, std::int32_t bw, std::int32_t bh);
