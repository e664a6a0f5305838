// Fuzzes the drawing of a wizard picture without a window: the header reading and Qt's BMP
// reader on a file image of any bytes, and where the picture goes in a slot of any size on a
// page of any size. The image is copied into a buffer of its exact size, so AddressSanitizer
// reports any read outside it. Exactly the pictures whose header the drawing knows must be
// read; an uncompressed one must decode, and every pixel of one without colour masks must be
// the one the header and colour table say; the destination must stay inside the slot (cut at
// the page's right edge) and never be larger than the picture.
//
// Input: the slot and the page's client rectangle as eight little-endian 32-bit integers
// (left, top, right, bottom each), then the picture file image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <QImage>

#include "fuzz_support.h"
#include "wizard/figure_geometry.h"
#include "wizard/picture_decoder.h"
#include "wizard/picture_reader.h"

namespace {

std::uint32_t Le(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

PixelRect ReadRect(const std::uint8_t* p) {
    return {static_cast<std::int32_t>(Le(p, 4)), static_cast<std::int32_t>(Le(p + 4, 4)),
            static_cast<std::int32_t>(Le(p + 8, 4)), static_cast<std::int32_t>(Le(p + 12, 4))};
}

// The header's own account of the picture, read here byte by byte.
struct Header {
    std::int64_t nWidth = 0;
    std::int64_t nHeight = 0;  // as stored: negative for rows top-down
    int nBits = 0;
    std::uint32_t nCompression = 0;
    std::uint64_t nColours = 0;  // entries of the colour table that the pixels index
    std::uint64_t nStride = 0;
    std::uint64_t nPixelOffset = 0;
    std::uint64_t nTableOffset = 0;
    bool bDrawable = false;
};

Header ReadHeader(const std::vector<std::uint8_t>& image) {
    Header h;
    if (image.size() < 18) return h;
    const std::uint32_t nHeaderSize = Le(&image[14], 4);
    if ((nHeaderSize != 40 && nHeaderSize != 108 && nHeaderSize != 124) || image.size() < 14 + nHeaderSize) return h;
    h.nWidth = static_cast<std::int32_t>(Le(&image[18], 4));
    h.nHeight = static_cast<std::int32_t>(Le(&image[22], 4));
    h.nBits = static_cast<int>(Le(&image[28], 2));
    h.nCompression = Le(&image[30], 4);
    const std::uint32_t nUsed = Le(&image[46], 4);
    const bool bPlanes = Le(&image[26], 2) == 1;
    const bool bCoding =
        (h.nCompression == 0 && (h.nBits == 1 || h.nBits == 4 || h.nBits == 8 || h.nBits == 16 || h.nBits == 24 ||
                                 h.nBits == 32)) ||
        (h.nCompression == 1 && h.nBits == 8) || (h.nCompression == 2 && h.nBits == 4) ||
        (h.nCompression == 3 && (h.nBits == 16 || h.nBits == 32));
    if (!bPlanes || !bCoding) return h;
    const std::int64_t nRows = h.nHeight < 0 ? -h.nHeight : h.nHeight;
    const bool bCompressed = h.nCompression == 1 || h.nCompression == 2;
    if (h.nWidth <= 0 || h.nHeight == 0 || h.nHeight == INT32_MIN || (h.nHeight < 0 && bCompressed)) return h;
    if (static_cast<std::uint64_t>(h.nWidth) * static_cast<std::uint64_t>(nRows) > 16384ull * 16384ull) return h;
    const std::uint64_t nFull = h.nBits <= 8 ? std::uint64_t{1} << h.nBits : 0;
    if (nUsed > nFull && h.nBits <= 8) return h;
    h.nColours = nUsed != 0 ? nUsed : nFull;
    h.nTableOffset = 14 + nHeaderSize;
    h.nPixelOffset = h.nTableOffset + 4 * nFull + (h.nCompression == 3 && nHeaderSize == 40 ? 12 : 0);
    h.nStride = (static_cast<std::uint64_t>(h.nWidth) * h.nBits + 31) / 32 * 4;
    if (h.nPixelOffset >= image.size()) return h;
    // Uncompressed rows must all be there; counted in long division so nothing overflows.
    h.bDrawable = bCompressed || static_cast<std::uint64_t>(nRows) <= (image.size() - h.nPixelOffset) / h.nStride;
    return h;
}

std::uint32_t Colour(const std::vector<std::uint8_t>& image, std::size_t at) {
    return 0xFF000000u | std::uint32_t{image[at + 2]} << 16 | std::uint32_t{image[at + 1]} << 8 | image[at];
}

// The pixel at (x, y), y counted from the top, of an uncompressed picture without colour
// masks; nothing for an index past the colours the table holds.
std::optional<std::uint32_t> Pixel(const std::vector<std::uint8_t>& image, const Header& h, std::uint64_t x,
                                   std::uint64_t y) {
    const std::uint64_t nRows = static_cast<std::uint64_t>(h.nHeight < 0 ? -h.nHeight : h.nHeight);
    const std::uint64_t nRow = h.nHeight < 0 ? y : nRows - 1 - y;
    const std::size_t row = h.nPixelOffset + nRow * h.nStride;
    switch (h.nBits) {
        case 24:
        case 32: return Colour(image, row + h.nBits / 8 * x);
        case 16: {
            // Five bits a channel, red highest, each shifted to the top of its byte.
            const std::uint32_t v = image[row + 2 * x] | std::uint32_t{image[row + 2 * x + 1]} << 8;
            return 0xFF000000u | (v >> 10 & 31) << 19 | (v >> 5 & 31) << 11 | (v & 31) << 3;
        }
        default: {
            const std::uint64_t bit = x * h.nBits;
            const unsigned index = (image[row + bit / 8] >> (8 - h.nBits - bit % 8)) & ((1u << h.nBits) - 1);
            if (index >= h.nColours) return std::nullopt;
            return Colour(image, h.nTableOffset + 4 * index);
        }
    }
}

void CheckPixels(const std::vector<std::uint8_t>& image, const Header& h, const QImage& picture) {
    const std::uint64_t nRows = static_cast<std::uint64_t>(h.nHeight < 0 ? -h.nHeight : h.nHeight);
    for (std::uint64_t y = 0; y < nRows; ++y) {
        for (std::uint64_t x = 0; x < static_cast<std::uint64_t>(h.nWidth); ++x) {
            const std::optional<std::uint32_t> expected = Pixel(image, h, x, y);
            Require(!expected || picture.pixel(static_cast<int>(x), static_cast<int>(y)) == *expected,
                    "a pixel as the header and table say");
        }
    }
}

void CheckDestination(PixelRect R, PixelRect C, std::int32_t bw, std::int32_t bh) {
    const PixelRect dest = ComputeFigureDestination(R, C, bw, bh);
    // The slot as drawing uses it: cut at the client's right edge, and moved to the page's
    // left edge when the picture would not fit in what is left.
    PixelRect slot = R;
    if (slot.right > C.right) {
        slot.right = C.right;
        if (std::int64_t{C.right} - slot.left < bw) slot.left = 0;
    }
    const std::int64_t W = std::int64_t{slot.right} - slot.left;
    const std::int64_t H = std::int64_t{slot.bottom} - slot.top;
    const auto scale = [&] { return std::min(W * 512 / bw, H * 512 / bh); };
    if (dest == PixelRect{}) {
        // Nothing drawn: the slot is empty, or the picture shrinks to nothing in it.
        Require(W <= 0 || H <= 0 || (scale() < 512 && (scale() * bw < 512 || scale() * bh < 512)),
                "a picture that fits is drawn");
        return;
    }
    const std::int64_t dw = std::int64_t{dest.right} - dest.left;
    const std::int64_t dh = std::int64_t{dest.bottom} - dest.top;
    Require(dest.left == slot.left && dest.top == slot.top, "drawn at the slot's top-left corner");
    Require(dw > 0 && dh > 0, "a destination is not empty");
    Require(dw <= W && dh <= H, "the destination never larger than the slot");
    Require(dw <= bw && dh <= bh, "the destination never larger than the picture");
    // The aspect kept to within the 1/512 steps: both sides come from the same scale.
    const std::int64_t s = scale();
    if (s >= 512) {
        Require(dw == bw && dh == bh, "a picture that fits is drawn at its own size");
    } else {
        Require(dw >= s * bw / 512 && dw <= (s + 1) * bw / 512, "the width follows the scale");
        Require(dh >= s * bh / 512 && dh <= (s + 1) * bh / 512, "the height follows the scale");
    }
    // For slots and pictures of real screens the steps are those of 32-bit integer arithmetic.
    constexpr std::int32_t kScreen = 1 << 14;
    const auto small = [](std::int32_t v) { return v > -kScreen && v < kScreen; };
    if (small(R.left) && small(R.top) && small(R.right) && small(R.bottom) && small(C.right) && small(bw) && small(bh)) {
        std::int32_t l = R.left, r = R.right;
        if (r > C.right) {
            r = C.right;
            if (C.right - l < bw) l = 0;
        }
        std::int32_t w = r - l, h = R.bottom - R.top;
        const std::int32_t sx = w * 512 / bw, sy = h * 512 / bh;
        std::int32_t s32 = sx;
        if (sy > sx) h = sx * bh / 512;
        else if (sy < sx) s32 = sy, w = sy * bw / 512;
        if (s32 >= 512) w = bw, h = bh;  // a scale of 512 draws the picture at its own size too
        Require(dw == w && dh == h, "the size of 32-bit arithmetic");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 32) return -1;
    const PixelRect R = ReadRect(data);
    const PixelRect C = ReadRect(data + 16);
    const std::vector<std::uint8_t> image(data + 32, data + size);

    const Header h = ReadHeader(image);
    const std::optional<PictureLayout> layout = ReadPictureLayout(image);
    Require(layout.has_value() == h.bDrawable, "exactly the pictures whose header the drawing knows are read");
    // Compressed data of a few bytes can describe a picture of millions of pixels; decoding
    // those takes seconds and finds nothing the smaller ones do not.
    constexpr std::int64_t kMaxDecodedPixels = 1 << 22;
    const bool bDecode = !h.bDrawable || h.nWidth * (h.nHeight < 0 ? -h.nHeight : h.nHeight) <= kMaxDecodedPixels;
    const QImage picture = bDecode ? DecodePicture(image) : QImage();
    if (!layout) {
        Require(picture.isNull(), "nothing decoded of a picture the drawing does not know");
        return 0;
    }
    Require(layout->nWidth == h.nWidth && layout->nHeight == h.nHeight && layout->wBitCount == h.nBits &&
                layout->nCompression == h.nCompression && layout->nPixelOffset == h.nPixelOffset,
            "the layout is the header's");
    const std::int32_t nRows = layout->Height();
    if (h.nCompression == 0 && bDecode) Require(!picture.isNull(), "an uncompressed picture decodes");
    if (picture.isNull()) return 0;  // compressed data that breaks off, masks the reader refuses
    Require(picture.width() == layout->nWidth && picture.height() == nRows, "the picture has the header's size");
    Require(picture.format() == QImage::Format_RGB32, "the picture is opaque RGB");
    CheckDestination(R, C, layout->nWidth, nRows);
    if (h.nCompression == 0) CheckPixels(image, h, picture);
    return 0;
}
