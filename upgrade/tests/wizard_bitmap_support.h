// Windows bitmap files built in memory for the figure tests: information header, full colour
// table, bottom-up rows padded to four bytes; and the other codings the system's drawing
// knows: 16 and 32 bits, colour masks, RLE8 and RLE4, rows stored top-down, larger headers.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// pixel(x, y), y counted from the top: a colour-table index, or 0xRRGGBB at 24 bits.
inline std::vector<std::uint8_t> MakeBitmap(int nWidth, int nHeight, int nBits,
                                            const std::vector<std::uint32_t>& palette,
                                            const std::function<std::uint32_t(int, int)>& pixel) {
    const int nEntries = nBits == 24 ? 0 : 1 << nBits;
    const int nStride = (nWidth * nBits + 31) / 32 * 4;
    const int nOffset = 54 + 4 * nEntries;
    std::vector<std::uint8_t> file(static_cast<std::size_t>(nOffset + nStride * nHeight), 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, static_cast<std::uint32_t>(nOffset));
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(nWidth));
    put32(22, static_cast<std::uint32_t>(nHeight));
    file[26] = 1;
    file[28] = static_cast<std::uint8_t>(nBits);
    put32(46, static_cast<std::uint32_t>(nEntries));
    for (int i = 0; i < nEntries; ++i) {
        const std::uint32_t rgb = i < static_cast<int>(palette.size()) ? palette[i] : 0;
        file[54 + 4 * i] = static_cast<std::uint8_t>(rgb);
        file[55 + 4 * i] = static_cast<std::uint8_t>(rgb >> 8);
        file[56 + 4 * i] = static_cast<std::uint8_t>(rgb >> 16);
    }
    for (int y = 0; y < nHeight; ++y) {
        std::uint8_t* pRow = file.data() + nOffset + (nHeight - 1 - y) * nStride;
        for (int x = 0; x < nWidth; ++x) {
            const std::uint32_t v = pixel(x, y);
            switch (nBits) {
                case 1: pRow[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8)); break;
                case 4: pRow[x / 2] |= static_cast<std::uint8_t>((v & 15) << (x % 2 == 0 ? 4 : 0)); break;
                case 8: pRow[x] = static_cast<std::uint8_t>(v); break;
                default:
                    pRow[3 * x] = static_cast<std::uint8_t>(v);
                    pRow[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                    pRow[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
                    break;
            }
        }
    }
    return file;
}

// The codings beyond MakeBitmap's. 16 bits without masks are 5-5-5, with masks 5-6-5; 32 bits
// are blue, green, red and a zero byte (masks FF0000, FF00, FF). RLE runs are at most one
// row long, each row ends with an end-of-line and the data with an end-of-bitmap.
enum class Coding { RGB, BITFIELDS, RLE8, RLE4 };

inline std::vector<std::uint8_t> MakeCodedBitmap(int nWidth, int nHeight, int nBits, Coding coding,
                                                 const std::vector<std::uint32_t>& palette,
                                                 const std::function<std::uint32_t(int, int)>& pixel,
                                                 bool bTopDown = false, std::uint32_t nHeaderSize = 40) {
    const int nEntries = nBits <= 8 ? 1 << nBits : 0;
    const std::size_t nMasks = coding == Coding::BITFIELDS && nHeaderSize == 40 ? 12 : 0;
    const std::size_t nOffset = 14 + nHeaderSize + nMasks + 4 * static_cast<std::size_t>(nEntries);
    std::vector<std::uint8_t> file(nOffset, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const std::uint32_t masks[3] = {nBits == 16 ? 0xF800u : 0xFF0000u, nBits == 16 ? 0x07E0u : 0xFF00u,
                                    nBits == 16 ? 0x001Fu : 0xFFu};
    file[0] = 'B';
    file[1] = 'M';
    put32(10, static_cast<std::uint32_t>(nOffset));
    put32(14, nHeaderSize);
    put32(18, static_cast<std::uint32_t>(nWidth));
    put32(22, static_cast<std::uint32_t>(bTopDown ? -nHeight : nHeight));
    file[26] = 1;
    file[28] = static_cast<std::uint8_t>(nBits);
    const std::uint32_t compression[] = {0, 3, 1, 2};
    put32(30, compression[static_cast<int>(coding)]);
    put32(46, static_cast<std::uint32_t>(nEntries));
    // The masks follow a 40-byte header and are part of the larger ones, which also say that
    // the fourth byte is alpha, as image editors write them.
    if (coding == Coding::BITFIELDS || nHeaderSize > 40)
        for (int i = 0; i < 3; ++i) put32(54 + 4 * static_cast<std::size_t>(i), masks[i]);
    if (nHeaderSize > 40) put32(66, 0xFF000000u);
    for (int i = 0; i < nEntries; ++i) {
        const std::uint32_t rgb = i < static_cast<int>(palette.size()) ? palette[i] : 0;
        put32(14 + nHeaderSize + nMasks + 4 * static_cast<std::size_t>(i), rgb & 0xFFFFFF);
    }
    auto channel = [](std::uint32_t rgb, int nShift, int nKeep) { return (rgb >> nShift & 0xFF) >> (8 - nKeep); };
    for (int row = 0; row < nHeight; ++row) {
        const int y = bTopDown ? row : nHeight - 1 - row;
        if (coding == Coding::RLE8 || coding == Coding::RLE4) {
            for (int x = 0; x < nWidth;) {
                int n = 1;
                while (x + n < nWidth && n < 255 && pixel(x + n, y) == pixel(x, y)) ++n;
                const std::uint32_t v = pixel(x, y);
                file.push_back(static_cast<std::uint8_t>(n));
                file.push_back(static_cast<std::uint8_t>(coding == Coding::RLE8 ? v : (v & 15) << 4 | (v & 15)));
                x += n;
            }
            file.push_back(0);
            file.push_back(row + 1 == nHeight ? 1 : 0);
            continue;
        }
        std::vector<std::uint8_t> bytes;
        for (int x = 0; x < nWidth; ++x) {
            const std::uint32_t v = pixel(x, y);
            std::uint32_t word = 0;
            if (nBits == 16)
                word = coding == Coding::BITFIELDS
                           ? channel(v, 16, 5) << 11 | channel(v, 8, 6) << 5 | channel(v, 0, 5)
                           : channel(v, 16, 5) << 10 | channel(v, 8, 5) << 5 | channel(v, 0, 5);
            else
                word = v & 0xFFFFFF;
            for (int i = 0; i < nBits / 8; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
        }
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    put32(2, static_cast<std::uint32_t>(file.size()));
    return file;
}

// A picture of one colour, 24 bits.
inline std::vector<std::uint8_t> MakeSolidBitmap(int nWidth, int nHeight, std::uint32_t rgb) {
    return MakeBitmap(nWidth, nHeight, 24, {}, [rgb](int, int) { return rgb; });
}
