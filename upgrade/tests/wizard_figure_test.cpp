// Where a picture is drawn in its slot, and how a picture's file image is read: the worked
// examples of the slot arithmetic, every bit count and coding the system's drawing knows, and
// images that are cut short or describe no drawable picture.
#include <cstring>

#include <gtest/gtest.h>

#include "wizard/figure_geometry.h"
#include "wizard/picture_decoder.h"
#include "wizard/picture_reader.h"
#include "wizard_bitmap_support.h"

namespace {

struct PlacementCase {
    const char* pszName;
    PixelRect slot;
    PixelRect client;
    std::int32_t bw, bh;
    PixelRect expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.pszName; }

class FigurePlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(FigurePlacement, ShrinksToFitNeverEnlargesAndKeepsTheTopLeft) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(ComputeFigureDestination(c.slot, c.client, c.bw, c.bh), c.expected);
}

const PixelRect kSlot{0, 0, 300, 200};
const PixelRect kWideClient{0, 0, 1000, 1000};

INSTANTIATE_TEST_SUITE_P(Examples, FigurePlacement, testing::Values(
    PlacementCase{"WiderPictureFitsTheWidth", kSlot, kWideClient, 600, 300, {0, 0, 300, 150}},
    PlacementCase{"TallerPictureFitsTheHeight", kSlot, kWideClient, 400, 400, {0, 0, 200, 200}},
    PlacementCase{"SmallPictureIsNotEnlarged", kSlot, kWideClient, 100, 50, {0, 0, 100, 50}},
    PlacementCase{"ExactFitKeepsTheSlot", kSlot, kWideClient, 300, 200, {0, 0, 300, 200}},
    PlacementCase{"OnePixelTooWideLosesARow", kSlot, kWideClient, 301, 200, {0, 0, 300, 199}},
    PlacementCase{"PlacedAtTheSlotsTopLeft", {24, 40, 324, 240}, kWideClient, 600, 300, {24, 40, 324, 190}},
    PlacementCase{"CutAtTheClientEdgeAndMovedLeft", {50, 0, 450, 200}, {0, 0, 400, 300}, 380, 190, {0, 0, 380, 190}},
    PlacementCase{"CutAtTheClientEdgeKeepsItsLeftWhenThePictureFits", {50, 0, 450, 200}, {0, 0, 400, 300}, 300, 190,
                  {50, 0, 350, 190}},
    PlacementCase{"ZeroWidthDrawsNothing", kSlot, kWideClient, 0, 100, {}},
    PlacementCase{"NegativeHeightDrawsNothing", kSlot, kWideClient, 100, -100, {}},
    // Both scales truncate to 0 and are equal: the slot is kept as it is.
    PlacementCase{"HugePictureKeepsTheSlot", kSlot, kWideClient, 0x7FFFFFFF, 0x7FFFFFFF, {0, 0, 300, 200}},
    PlacementCase{"HugeWidePictureFlattensToNothing", kSlot, kWideClient, 0x7FFFFFFF, 100, {}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.pszName); });

// Placements that fuzzing turned up: a slot a pixel or so wider than a picture of more than
// 512 pixels, and slots far beyond any screen.
const PixelRect kHugeClient{0, 0, 4000, 4000};

INSTANTIATE_TEST_SUITE_P(FoundByFuzzing, FigurePlacement, testing::Values(
    // 601 × 512 / 600 truncates to a scale of 512: the picture is drawn at its own 600 pixels.
    PlacementCase{"SlotAPixelWiderThanAWidePicture", {0, 0, 601, 10}, kHugeClient, 600, 1, {0, 0, 600, 1}},
    PlacementCase{"SlotAPixelLargerEachWay", {7, 9, 1032, 1034}, kHugeClient, 1024, 1024, {7, 9, 1031, 1033}},
    // The slot's left is so far from the client's right edge that their distance overflows 32 bits.
    PlacementCase{"SlotFarLeftOfAPageFarRight", {INT32_MIN, 0, INT32_MAX, 100}, {0, 0, INT32_MAX - 1, 100}, 50, 50,
                  {INT32_MIN, 0, INT32_MIN + 50, 50}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.pszName); });

TEST(DialogUnits, ConvertWithTheFontsBaseUnitsRounded) {
    const DialogBaseUnits units{6, 12};
    EXPECT_EQ(DialogUnitsToPixels(7, 0, 270, 42, units), (PixelRect{11, 0, 416, 63}));
    EXPECT_EQ(DialogUnitsToPixels(29, 124, 248, 24, units), (PixelRect{44, 186, 416, 222}));
    EXPECT_EQ(DialogUnitsToPixels(0, 0, 277, 148, DialogBaseUnits{7, 13}), (PixelRect{0, 0, 485, 241}));
}

// A picture of 5 × 3 pixels: odd widths leave padding at the end of every row, and the
// colours differ from row to row, so a row read upside down shows.
std::uint32_t Pattern(int x, int y, int nColours) { return static_cast<std::uint32_t>((x + 2 * y) % nColours); }

const std::vector<std::uint32_t> kPalette = [] {
    std::vector<std::uint32_t> palette;
    for (std::uint32_t i = 0; i < 256; ++i) palette.push_back(0x010203u * i ^ 0x405060u);
    return palette;
}();

class PictureBits : public testing::TestWithParam<int> {};

TEST_P(PictureBits, PixelsComeOutTopRowFirstInTheirColours) {
    const int nBits = GetParam();
    const int nColours = nBits == 24 ? 0 : 1 << nBits;
    auto pixel = [&](int x, int y) -> std::uint32_t {
        return nBits == 24 ? 0x102030u * static_cast<std::uint32_t>(x + 1) + 0x0F0000u * static_cast<std::uint32_t>(y)
                           : Pattern(x, y, nColours);
    };
    const std::vector<std::uint8_t> file = MakeBitmap(5, 3, nBits, kPalette, pixel);
    const auto layout = ReadPictureLayout(file);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->nWidth, 5);
    EXPECT_EQ(layout->nHeight, 3);
    EXPECT_EQ(layout->nPixelOffset, 54u + 4u * static_cast<std::size_t>(nColours));

    const QImage picture = DecodePicture(file);
    ASSERT_EQ(picture.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint32_t rgb = nBits == 24 ? pixel(x, y) : kPalette[pixel(x, y)];
            EXPECT_EQ(picture.pixel(x, y), 0xFF000000u | rgb) << "x " << x << ", y " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Bits, PictureBits, testing::Values(1, 4, 8, 24),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Bits"; });

// The other codings the system's drawing knows, on a picture of 3 × 2 pixels in colours that
// every coding holds (a 5-bit channel keeps the top five bits: FF comes back as F8, and a
// 6-bit one FC).
const std::uint32_t kDirect[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0xFFFFFF, 0x000000}};
const std::vector<std::uint32_t> kThreeColours = {0x102030, 0xFF0000, 0x00FF00};

struct CodingCase {
    const char* pszName;
    std::vector<std::uint8_t> file;
    std::uint32_t expected[2][3];  // top row first, 0xRRGGBB
};

void PrintTo(const CodingCase& c, std::ostream* os) { *os << c.pszName; }

std::vector<std::uint8_t> Direct(int nBits, Coding coding, bool bTopDown = false, std::uint32_t nHeaderSize = 40) {
    return MakeCodedBitmap(3, 2, nBits, coding, {}, [](int x, int y) { return kDirect[y][x]; }, bTopDown, nHeaderSize);
}

std::vector<std::uint8_t> Indexed(int nBits, Coding coding, bool bTopDown = false) {
    return MakeCodedBitmap(3, 2, nBits, coding, kThreeColours, [](int x, int y) -> std::uint32_t { return (x + y) % 3; },
                           bTopDown);
}

std::vector<std::uint8_t> WithPixelData(std::vector<std::uint8_t> file, std::size_t nOffset,
                                        const std::vector<std::uint8_t>& data) {
    file.resize(nOffset);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

class PictureCodings : public testing::TestWithParam<CodingCase> {};

TEST_P(PictureCodings, AreDrawnAsTheirHeaderSays) {
    const CodingCase& c = GetParam();
    const QImage picture = DecodePicture(c.file);
    ASSERT_EQ(picture.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(picture.pixel(x, y), 0xFF000000u | c.expected[y][x]) << "x " << x << ", y " << y;
}

INSTANTIATE_TEST_SUITE_P(Codings, PictureCodings, testing::Values(
    CodingCase{"SixteenBits", Direct(16, Coding::RGB), {{0xF80000, 0x00F800, 0x0000F8}, {0xF8F800, 0xF8F8F8, 0}}},
    CodingCase{"SixteenBitsWithColourMasks", Direct(16, Coding::BITFIELDS),
               {{0xF80000, 0x00FC00, 0x0000F8}, {0xF8FC00, 0xF8FCF8, 0}}},
    CodingCase{"ThirtyTwoBits", Direct(32, Coding::RGB), {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0xFFFFFF, 0}}},
    CodingCase{"ThirtyTwoBitsWithColourMasks", Direct(32, Coding::BITFIELDS),
               {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0xFFFFFF, 0}}},
    CodingCase{"TwentyFourBitsTopDown", Direct(24, Coding::RGB, true),
               {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0xFFFFFF, 0}}},
    CodingCase{"EightBitsTopDown", Indexed(8, Coding::RGB, true),
               {{0x102030, 0xFF0000, 0x00FF00}, {0xFF0000, 0x00FF00, 0x102030}}},
    // A version 4 and a version 5 header mark the fourth byte as alpha; the drawing copies
    // the colours and ignores it (it is 0 here).
    CodingCase{"ThirtyTwoBitsVersion4Header", Direct(32, Coding::RGB, false, 108),
               {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0xFFFFFF, 0}}},
    CodingCase{"ThirtyTwoBitsVersion5HeaderWithMasks", Direct(32, Coding::BITFIELDS, false, 124),
               {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0xFFFFFF, 0}}},
    CodingCase{"Rle8", Indexed(8, Coding::RLE8), {{0x102030, 0xFF0000, 0x00FF00}, {0xFF0000, 0x00FF00, 0x102030}}},
    CodingCase{"Rle4", Indexed(4, Coding::RLE4), {{0x102030, 0xFF0000, 0x00FF00}, {0xFF0000, 0x00FF00, 0x102030}}},
    // Bottom row: two pixels of colour 1, then the line ends early; top row: a jump over
    // two pixels, one pixel of colour 2, end. Skipped pixels take colour 0.
    CodingCase{"Rle8SkippingPixels",
               WithPixelData(Indexed(8, Coding::RLE8), 54 + 1024, {2, 1, 0, 0, 0, 2, 2, 0, 1, 2, 0, 1}),
               {{0x102030, 0x102030, 0x00FF00}, {0xFF0000, 0xFF0000, 0x102030}}},
    CodingCase{"Rle8EndingEarly", WithPixelData(Indexed(8, Coding::RLE8), 54 + 1024, {1, 2}),
               {{0x102030, 0x102030, 0x102030}, {0x00FF00, 0x102030, 0x102030}}},
    CodingCase{"Rle4SkippingPixels", WithPixelData(Indexed(4, Coding::RLE4), 54 + 64, {3, 0x12, 0, 0, 1, 0x20, 0, 1}),
               {{0x00FF00, 0x102030, 0x102030}, {0xFF0000, 0x00FF00, 0xFF0000}}}),
    [](const testing::TestParamInfo<CodingCase>& info) { return std::string(info.param.pszName); });

TEST(PictureLayout, PixelsFollowTheFullTableWhateverTheHeaderOffsetsSay) {
    std::vector<std::uint8_t> file = MakeBitmap(3, 2, 4, kPalette, [](int x, int) { return x; });
    file[10] = 0xFF;  // file header's pixel-data offset
    file[46] = 3;     // colours used
    const auto layout = ReadPictureLayout(file);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->nPixelOffset, 54u + 64u);
    const QImage picture = DecodePicture(file);
    ASSERT_EQ(picture.size(), QSize(3, 2));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(picture.pixel(x, 1), 0xFF000000u | kPalette[x]) << "x " << x;
}

TEST(PictureLayout, ImageCutShortAnywhereIsNotDrawn) {
    for (int nBits : {1, 4, 8, 24}) {
        const std::vector<std::uint8_t> file = MakeBitmap(7, 4, nBits, kPalette, [](int x, int y) { return x ^ y; });
        ASSERT_TRUE(ReadPictureLayout(file).has_value());
        for (std::size_t n = 0; n < file.size(); ++n) {
            // A copy of exactly n bytes, so that reading past it is caught by the sanitizers.
            std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(ReadPictureLayout(cut).has_value()) << nBits << " bits, " << n << " bytes";
            EXPECT_TRUE(DecodePicture(cut).isNull()) << nBits << " bits, " << n << " bytes";
        }
    }
}

struct BadHeaderCase {
    const char* pszName;
    std::int32_t nWidth;
    std::int32_t nHeight;
    std::uint16_t wBits;
    std::uint32_t nCompression = 0;
    std::uint16_t wPlanes = 1;
    std::uint32_t nHeaderSize = 40;
    std::uint32_t nColoursUsed = 256;
};

void PrintTo(const BadHeaderCase& c, std::ostream* os) { *os << c.pszName; }

class BadPictureHeader : public testing::TestWithParam<BadHeaderCase> {};

TEST_P(BadPictureHeader, IsNotDrawn) {
    std::vector<std::uint8_t> file = MakeBitmap(4, 4, 8, kPalette, [](int, int) { return 1; });
    const BadHeaderCase& c = GetParam();
    std::memcpy(&file[14], &c.nHeaderSize, 4);
    std::memcpy(&file[18], &c.nWidth, 4);
    std::memcpy(&file[22], &c.nHeight, 4);
    std::memcpy(&file[26], &c.wPlanes, 2);
    std::memcpy(&file[28], &c.wBits, 2);
    std::memcpy(&file[30], &c.nCompression, 4);
    std::memcpy(&file[46], &c.nColoursUsed, 4);
    EXPECT_FALSE(ReadPictureLayout(file).has_value());
    EXPECT_TRUE(DecodePicture(file).isNull());
}

INSTANTIATE_TEST_SUITE_P(Headers, BadPictureHeader, testing::Values(
    BadHeaderCase{"ZeroWidth", 0, 4, 8}, BadHeaderCase{"ZeroHeight", 4, 0, 8},
    BadHeaderCase{"NegativeWidth", -4, 4, 8}, BadHeaderCase{"NoBits", 4, 4, 0}, BadHeaderCase{"TwoBits", 4, 4, 2},
    BadHeaderCase{"HugeWidth", 0x7FFFFFFF, 4, 24}, BadHeaderCase{"HugeBoth", 0x7FFFFFFF, 0x7FFFFFFF, 1},
    BadHeaderCase{"LowestHeight", 4, INT32_MIN, 1},
    BadHeaderCase{"Rle4AtEightBits", 4, 4, 8, 2}, BadHeaderCase{"Rle8AtFourBits", 4, 4, 4, 1},
    BadHeaderCase{"ColourMasksAtEightBits", 4, 4, 8, 3}, BadHeaderCase{"JpegData", 4, 4, 8, 4},
    BadHeaderCase{"PngData", 4, 4, 8, 5}, BadHeaderCase{"Rle8RowsTopDown", 4, -4, 8, 1},
    BadHeaderCase{"TwoPlanes", 4, 4, 8, 0, 2}, BadHeaderCase{"CoreHeader", 4, 4, 8, 0, 1, 12},
    BadHeaderCase{"HeaderOfUnknownSize", 4, 4, 8, 0, 1, 64},
    BadHeaderCase{"MoreColoursThanTheBitsAllow", 4, 4, 8, 0, 1, 40, 257}),
    [](const testing::TestParamInfo<BadHeaderCase>& info) { return std::string(info.param.pszName); });

}  // namespace
