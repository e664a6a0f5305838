// Reads a picture from its file image as the figure slots draw it: the 40-byte information
// header at offset 14, a full colour table of the size its bit count implies at offset 54,
// and the pixel rows right behind that table, bottom-up. The file header, the colours-used
// field and the pixel-data offset play no part. Free of any window, so that it can be driven
// with arbitrary bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct PictureLayout {
    std::int32_t nWidth;
    std::int32_t nHeight;
    std::uint16_t wBitCount;        // 1, 4, 8 or 24
    std::uint32_t nColours;         // 2, 16, 256 or 0
    std::size_t nPixelOffset;       // 54 + 4 × nColours
    std::size_t nRowStride;         // bytes of one row, padded to 4
};

// The layout of a picture that can be drawn: width and height above 0, a bit count of 1, 4,
// 8 or 24, and an image long enough for its headers, colour table and every row. Anything
// else gives nothing, and the slot stays blank.
std::optional<PictureLayout> ReadPictureLayout(std::span<const std::uint8_t> image);

// Writes the picture top row first as 0xAARRGGBB pixels (alpha FF) into pDest, whose rows
// are nDestStride bytes apart and hold at least nWidth pixels each. layout must come from
// ReadPictureLayout of the same image.
void ReadPicturePixels(std::span<const std::uint8_t> image, const PictureLayout& layout,
                       std::uint32_t* pDest, std::size_t nDestStride);
