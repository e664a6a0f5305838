#include "wizard/picture_reader.h"

namespace {

constexpr std::size_t INFO_HEADER_OFFSET = 14;
constexpr std::size_t INFO_HEADER_SIZE = 40;
constexpr std::size_t COLOUR_TABLE_OFFSET = INFO_HEADER_OFFSET + INFO_HEADER_SIZE;

std::int32_t ReadInt32(std::span<const std::uint8_t> image, std::size_t at) {
    const std::uint32_t value = static_cast<std::uint32_t>(image[at]) |
                                static_cast<std::uint32_t>(image[at + 1]) << 8 |
                                static_cast<std::uint32_t>(image[at + 2]) << 16 |
                                static_cast<std::uint32_t>(image[at + 3]) << 24;
    return static_cast<std::int32_t>(value);
}

std::uint16_t ReadUInt16(std::span<const std::uint8_t> image, std::size_t at) {
    return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}

std::uint32_t ColourTableEntries(std::uint16_t wBitCount) {
    switch (wBitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        case 24: return 0;
        default: return UINT32_MAX;  // no table size defined: not drawable
    }
}

std::uint32_t Opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

// A colour-table entry is blue, green, red, reserved.
std::uint32_t TableColour(std::span<const std::uint8_t> image, std::uint32_t nIndex) {
    const std::size_t at = COLOUR_TABLE_OFFSET + 4 * static_cast<std::size_t>(nIndex);
    return Opaque(image[at + 2], image[at + 1], image[at]);
}

}  // namespace

std::optional<PictureLayout> ReadPictureLayout(std::span<const std::uint8_t> image) {
    if (image.size() < COLOUR_TABLE_OFFSET) return std::nullopt;
    PictureLayout layout{};
    layout.nWidth = ReadInt32(image, 18);
    layout.nHeight = ReadInt32(image, 22);
    layout.wBitCount = ReadUInt16(image, 28);
    layout.nColours = ColourTableEntries(layout.wBitCount);
    if (layout.nWidth <= 0 || layout.nHeight <= 0 || layout.nColours == UINT32_MAX)
        return std::nullopt;

    // Sizes in 64 bits: width and height come from the file and may be anything up to 2^31.
    const std::uint64_t nRowBits = static_cast<std::uint64_t>(layout.nWidth) * layout.wBitCount;
    const std::uint64_t nStride = (nRowBits + 31) / 32 * 4;
    const std::uint64_t nPixelOffset = COLOUR_TABLE_OFFSET + 4ull * layout.nColours;
    const std::uint64_t nPixelBytes = nStride * static_cast<std::uint64_t>(layout.nHeight);
    if (nPixelOffset > image.size() || nPixelBytes > image.size() - nPixelOffset)
        return std::nullopt;
    layout.nPixelOffset = static_cast<std::size_t>(nPixelOffset);
    layout.nRowStride = static_cast<std::size_t>(nStride);
    return layout;
}

void ReadPicturePixels(std::span<const std::uint8_t> image, const PictureLayout& layout,
                       std::uint32_t* pDest, std::size_t nDestStride) {
    const std::size_t nWidth = static_cast<std::size_t>(layout.nWidth);
    const std::size_t nHeight = static_cast<std::size_t>(layout.nHeight);
    for (std::size_t y = 0; y < nHeight; ++y) {
        // Rows are stored bottom-up: the first row in the file is the picture's last.
        const std::uint8_t* pRow = image.data() + layout.nPixelOffset + (nHeight - 1 - y) * layout.nRowStride;
        auto* pOut = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pDest) + y * nDestStride);
        for (std::size_t x = 0; x < nWidth; ++x) {
            switch (layout.wBitCount) {
                case 1:
                    pOut[x] = TableColour(image, (pRow[x / 8] >> (7 - x % 8)) & 0x01);
                    break;
                case 4:
                    pOut[x] = TableColour(image, (pRow[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F);
                    break;
                case 8:
                    pOut[x] = TableColour(image, pRow[x]);
                    break;
                default:  // 24: blue, green, red
                    pOut[x] = Opaque(pRow[3 * x + 2], pRow[3 * x + 1], pRow[3 * x]);
                    break;
            }
        }
    }
}
