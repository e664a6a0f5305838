// Placements that fuzzing of the figure arithmetic turned up: a slot a pixel or so wider than a
// picture of more than 512 pixels, and slots far beyond any screen.
#include <gtest/gtest.h>

#include "wizard/figure_geometry.h"

namespace {

struct PlacementCase {
    const char* pszName;
    PixelRect slot;
    PixelRect client;
    std::int32_t bw, bh;
    PixelRect expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.pszName; }

class FigurePlacementFound : public testing::TestWithParam<PlacementCase> {};

TEST_P(FigurePlacementFound, NeverLargerThanThePicture) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(ComputeFigureDestination(c.slot, c.client, c.bw, c.bh), c.expected);
}

const PixelRect kWideClient{0, 0, 4000, 4000};

INSTANTIATE_TEST_SUITE_P(Cases, FigurePlacementFound, testing::Values(
    // 601 × 512 / 600 truncates to a scale of 512: the picture is drawn at its own 600 pixels.
    PlacementCase{"SlotAPixelWiderThanAWidePicture", {0, 0, 601, 10}, kWideClient, 600, 1, {0, 0, 600, 1}},
    PlacementCase{"SlotAPixelLargerEachWay", {7, 9, 1032, 1034}, kWideClient, 1024, 1024, {7, 9, 1031, 1033}},
    // The slot's left is so far from the client's right edge that their distance overflows 32 bits.
    PlacementCase{"SlotFarLeftOfAPageFarRight", {INT32_MIN, 0, INT32_MAX, 100}, {0, 0, INT32_MAX - 1, 100}, 50, 50,
                  {INT32_MIN, 0, INT32_MIN + 50, 50}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.pszName); });

}  // namespace
