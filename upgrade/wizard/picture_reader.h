// Reads the header of a picture as the figure slots hand it to the picture drawing: the file
// image's information header at offset 14 with its colour table behind it, and the pixel
// data right behind a full colour table of the size the bit count implies (behind the three
// colour masks of a 40-byte header with bit fields). The file header, the colours-used field
// and the pixel-data offset of the file play no part in finding the pixels. Free of any
// window, so that it can be driven with arbitrary bytes; the decoding itself is
// picture_decoder's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

constexpr std::uint32_t PICTURE_RGB = 0;
constexpr std::uint32_t PICTURE_RLE8 = 1;
constexpr std::uint32_t PICTURE_RLE4 = 2;
constexpr std::uint32_t PICTURE_BITFIELDS = 3;

struct PictureLayout {
    std::int32_t nWidth;
    std::int32_t nHeight;        // as stored: negative for rows stored top-down
    std::uint16_t wBitCount;     // 1, 4, 8, 16, 24 or 32
    std::uint32_t nCompression;  // PICTURE_RGB, PICTURE_RLE8, PICTURE_RLE4 or PICTURE_BITFIELDS
    std::size_t nPixelOffset;    // where the pixel data starts in the file image

    std::int32_t Height() const { return nHeight < 0 ? -nHeight : nHeight; }
};

// The layout of a picture that the system's drawing draws: an information header of 40, 108
// or 124 bytes, one plane, a width above 0 and a height other than 0 of at most 16384 × 16384
// pixels together, 1, 4, 8, 16, 24 or 32 bits per pixel, no compression, RLE8 at 8 bits,
// RLE4 at 4 bits or colour masks at 16 and 32 bits; rows stored top-down only uncompressed;
// no more colours used than the bit count allows; and an image long enough for its header,
// colour table and every uncompressed row (compressed pixel data ends where the image ends).
// Anything else gives nothing, and the slot stays blank.
std::optional<PictureLayout> ReadPictureLayout(std::span<const std::uint8_t> image);

// A 14-byte file header ("BM", the size, the pixel-data offset of layout) that, followed by
// the image from offset 14 on, makes a file that a picture-file reader reads the way the
// system's drawing draws the picture.
std::array<std::uint8_t, 14> MakePictureFileHeader(const PictureLayout& layout, std::size_t nImageSize);
