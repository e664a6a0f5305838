#include "wizard/figure_geometry.h"

namespace {

// Rounded x × numerator / denominator for the small non-negative values of dialog units.
int MulDivRounded(int x, int numerator, int denominator) {
    const long long product = static_cast<long long>(x) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

}  // namespace

PixelRect DialogUnitsToPixels(int x, int y, int cx, int cy, DialogBaseUnits units) {
    PixelRect rect;
    rect.left = MulDivRounded(x, units.nCharWidth, 4);
    rect.top = MulDivRounded(y, units.nCharHeight, 8);
    rect.right = MulDivRounded(x + cx, units.nCharWidth, 4);
    rect.bottom = MulDivRounded(y + cy, units.nCharHeight, 8);
    return rect;
}

PixelRect LayOutCautionText(PixelRect text, int nLines, int nLineHeight, bool bEnglish) {
    if (nLines > 3) text.top += (3 - nLines) * nLineHeight;
    if (bEnglish) text.left += 2 * nLineHeight;
    return text;
}

PixelRect LayOutCautionLabel(PixelRect label, std::int32_t nCautionTop, bool bEnglish) {
    label.top = nCautionTop;
    if (bEnglish) label.right += 24;
    return label;
}

PixelRect LayOutFigureSlot(PixelRect frame, bool bEnglish) {
    if (bEnglish) {
        frame.right = frame.left + frame.Width() * 406 / 348;
        frame.bottom = frame.top + frame.Height() * 12 / 13;
    }
    return frame;
}

PixelRect ComputeFigureDestination(PixelRect R, PixelRect C, std::int32_t bw, std::int32_t bh) {
    if (bw <= 0 || bh <= 0) return {};
    // Differences and products are formed in 64 bits only so that a slot far beyond any
    // screen cannot overflow; for every real slot the results are those of 32-bit arithmetic.
    if (R.right > C.right) {
        R.right = C.right;
        if (static_cast<std::int64_t>(C.right) - R.left < bw) R.left = 0;
    }
    std::int64_t W = static_cast<std::int64_t>(R.right) - R.left;
    std::int64_t H = static_cast<std::int64_t>(R.bottom) - R.top;
    const std::int64_t sx = W * 512 / bw;
    const std::int64_t sy = H * 512 / bh;
    std::int64_t s = sx;
    if (sy > sx) {
        H = sx * bh / 512;
    } else if (sy < sx) {
        s = sy;
        W = sy * bw / 512;
    }
    // A scale of exactly 512 may still stand for up to 511/512 of a step more than the picture
    // (the quotient is truncated), which would stretch a picture wider than 512 pixels by a
    // pixel or so; both sides fit at their own size then.
    if (s >= 512) {
        W = bw;
        H = bh;
    }
    if (W <= 0 || H <= 0) return {};
    return {R.left, R.top, static_cast<std::int32_t>(R.left + W), static_cast<std::int32_t>(R.top + H)};
}
