// Writes into a folder a bitmap file of every coding the wizard draws (1, 4, 8 and 24 bits; 16
// and 32 bits with and without colour masks; rows stored top-down; version 4 and 5 headers;
// RLE8 and RLE4), and pixels.json: for each file, its pixels as the wizard decodes them, rows
// from the top, as 0xRRGGBB numbers. The web page's test draws the files in the browser and
// compares what it drew with these.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <QImage>

#include "wizard/picture_decoder.h"
#include "wizard_bitmap_support.h"

namespace {

constexpr int WIDTH = 6;
constexpr int HEIGHT = 4;

const std::vector<std::uint32_t> PALETTE = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF,
                                            0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};

// A colour-table index at (x, y), y from the top, within the table of nBits.
std::uint32_t Index(int x, int y, int nBits) { return static_cast<std::uint32_t>(x + 2 * y) % (nBits == 1 ? 2 : 8); }

std::uint32_t Colour(int x, int y) { return PALETTE[Index(x, y, 8)] ^ static_cast<std::uint32_t>(0x080808 * y); }

struct Kind {
    std::string name;
    std::vector<std::uint8_t> file;
};

std::vector<Kind> Kinds() {
    const auto indexed = [](int nBits) { return [nBits](int x, int y) { return Index(x, y, nBits); }; };
    const auto coded = [&](int nBits, Coding coding, bool bTopDown = false, std::uint32_t nHeader = 40) {
        return nBits <= 8 ? MakeCodedBitmap(WIDTH, HEIGHT, nBits, coding, PALETTE, indexed(nBits), bTopDown, nHeader)
                          : MakeCodedBitmap(WIDTH, HEIGHT, nBits, coding, {}, Colour, bTopDown, nHeader);
    };
    return {
        {"bits1", MakeBitmap(WIDTH, HEIGHT, 1, PALETTE, indexed(1))},
        {"bits4", MakeBitmap(WIDTH, HEIGHT, 4, PALETTE, indexed(4))},
        {"bits8", MakeBitmap(WIDTH, HEIGHT, 8, PALETTE, indexed(8))},
        {"bits24", MakeBitmap(WIDTH, HEIGHT, 24, {}, Colour)},
        {"bits16", coded(16, Coding::RGB)},
        {"bits16-masks", coded(16, Coding::BITFIELDS)},
        {"bits32", coded(32, Coding::RGB)},
        {"bits32-masks", coded(32, Coding::BITFIELDS)},
        {"bits24-top-down", coded(24, Coding::RGB, true)},
        {"bits8-top-down", coded(8, Coding::RGB, true)},
        {"bits32-v4-header", coded(32, Coding::RGB, false, 108)},
        {"bits32-v5-header-masks", coded(32, Coding::BITFIELDS, false, 124)},
        {"rle8", coded(8, Coding::RLE8)},
        {"rle4", coded(4, Coding::RLE4)},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_picture_kinds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::ofstream json(folder + "/pixels.json");
    json << "{";
    const char* separator = "\n";
    for (const Kind& kind : Kinds()) {
        std::ofstream(folder + "/" + kind.name + ".bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(kind.file.data()), static_cast<std::streamsize>(kind.file.size()));
        const QImage picture = DecodePicture(kind.file);
        if (picture.width() != WIDTH || picture.height() != HEIGHT) {
            std::fprintf(stderr, "write_picture_kinds: the wizard does not decode %s\n", kind.name.c_str());
            return 1;
        }
        json << separator << "  \"" << kind.name << "\": [";
        for (int y = 0; y < HEIGHT; ++y) {
            json << (y ? ", [" : "[");
            for (int x = 0; x < WIDTH; ++x) json << (x ? ", " : "") << (picture.pixel(x, y) & 0xFFFFFFu);
            json << "]";
        }
        json << "]";
        separator = ",\n";
    }
    json << "\n}\n";
    return json ? 0 : 1;
}
