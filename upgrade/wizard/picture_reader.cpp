#include "wizard/picture_reader.h"

namespace {

constexpr std::size_t FILE_HEADER_SIZE = 14;
constexpr std::uint32_t INFO_HEADER_SIZES[] = {40, 108, 124};
// Three 32-bit colour masks follow a 40-byte header with bit fields; larger headers hold them.
constexpr std::size_t MASKS_SIZE = 12;
// The most pixels the picture-file reader takes on.
constexpr std::uint64_t MAX_PIXELS = 16384ull * 16384ull;

std::uint32_t ReadUInt32(std::span<const std::uint8_t> image, std::size_t at) {
    return static_cast<std::uint32_t>(image[at]) | static_cast<std::uint32_t>(image[at + 1]) << 8 |
           static_cast<std::uint32_t>(image[at + 2]) << 16 | static_cast<std::uint32_t>(image[at + 3]) << 24;
}

std::uint16_t ReadUInt16(std::span<const std::uint8_t> image, std::size_t at) {
    return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}

bool IsDrawableCoding(std::uint16_t wBitCount, std::uint32_t nCompression) {
    switch (nCompression) {
        case PICTURE_RGB:
            return wBitCount == 1 || wBitCount == 4 || wBitCount == 8 || wBitCount == 16 || wBitCount == 24 ||
                   wBitCount == 32;
        case PICTURE_RLE8: return wBitCount == 8;
        case PICTURE_RLE4: return wBitCount == 4;
        case PICTURE_BITFIELDS: return wBitCount == 16 || wBitCount == 32;
        default: return false;
    }
}

}  // namespace

std::optional<PictureLayout> ReadPictureLayout(std::span<const std::uint8_t> image) {
    if (image.size() < FILE_HEADER_SIZE + 4) return std::nullopt;
    const std::uint32_t nHeaderSize = ReadUInt32(image, FILE_HEADER_SIZE);
    bool bKnownHeader = false;
    for (std::uint32_t nSize : INFO_HEADER_SIZES) bKnownHeader = bKnownHeader || nHeaderSize == nSize;
    if (!bKnownHeader || image.size() < FILE_HEADER_SIZE + nHeaderSize) return std::nullopt;

    PictureLayout layout{};
    layout.nWidth = static_cast<std::int32_t>(ReadUInt32(image, 18));
    layout.nHeight = static_cast<std::int32_t>(ReadUInt32(image, 22));
    const std::uint16_t wPlanes = ReadUInt16(image, 26);
    layout.wBitCount = ReadUInt16(image, 28);
    layout.nCompression = ReadUInt32(image, 30);
    const std::uint32_t nColoursUsed = ReadUInt32(image, 46);
    if (wPlanes != 1 || !IsDrawableCoding(layout.wBitCount, layout.nCompression)) return std::nullopt;
    if (layout.nWidth <= 0 || layout.nHeight == 0 || layout.nHeight == INT32_MIN) return std::nullopt;
    // Rows stored top-down cannot be compressed.
    if (layout.nHeight < 0 && (layout.nCompression == PICTURE_RLE8 || layout.nCompression == PICTURE_RLE4))
        return std::nullopt;
    if (static_cast<std::uint64_t>(layout.nWidth) * static_cast<std::uint64_t>(layout.Height()) > MAX_PIXELS)
        return std::nullopt;

    const std::uint64_t nTableEntries = layout.wBitCount <= 8 ? std::uint64_t{1} << layout.wBitCount : 0;
    if (layout.wBitCount <= 8 && nColoursUsed > nTableEntries) return std::nullopt;
    std::uint64_t nPixelOffset = FILE_HEADER_SIZE + nHeaderSize + 4 * nTableEntries;
    if (layout.nCompression == PICTURE_BITFIELDS && nHeaderSize == 40) nPixelOffset += MASKS_SIZE;
    if (nPixelOffset >= image.size()) return std::nullopt;

    if (layout.nCompression == PICTURE_RGB || layout.nCompression == PICTURE_BITFIELDS) {
        // Every row must be there. In 64 bits: width and height come from the file.
        const std::uint64_t nStride = (static_cast<std::uint64_t>(layout.nWidth) * layout.wBitCount + 31) / 32 * 4;
        if (nStride * static_cast<std::uint64_t>(layout.Height()) > image.size() - nPixelOffset) return std::nullopt;
    }
    layout.nPixelOffset = static_cast<std::size_t>(nPixelOffset);
    return layout;
}

std::array<std::uint8_t, 14> MakePictureFileHeader(const PictureLayout& layout, std::size_t nImageSize) {
    std::array<std::uint8_t, 14> header{'B', 'M'};
    const auto put32 = [&header](std::size_t at, std::uint64_t value) {
        for (std::size_t i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put32(2, nImageSize);  // the file is the image with this header in place of its own
    put32(10, layout.nPixelOffset);
    return header;
}
