// Windows bitmap files built in memory for the figure tests: information header, full colour
// table, bottom-up rows padded to four bytes.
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

// A picture of one colour, 24 bits.
inline std::vector<std::uint8_t> MakeSolidBitmap(int nWidth, int nHeight, std::uint32_t rgb) {
    return MakeBitmap(nWidth, nHeight, 24, {}, [rgb](int, int) { return rgb; });
}
