// The download-mode question beside the first slot's stepping buttons, without a window: where
// it ends, how far it grows, and what the second slot gives up for it.
#include <gtest/gtest.h>

#include <optional>

#include "wizard/page_layout.h"

namespace {

struct QuestionCase {
    const char* name;
    PixelRect question;
    std::int32_t nButtonLeft;
    int nWrappedHeight;  // the question's height at any width it is asked about
    std::optional<QuestionBesideButtons> expected;
};

// Base units of 7 x 13 pixels: the 4 dialog units between controls are 7 pixels.
constexpr DialogBaseUnits UNITS{7, 13};

class QuestionBesideButtonsLayout : public testing::TestWithParam<QuestionCase> {};

TEST_P(QuestionBesideButtonsLayout, WrapsLeftOfTheButtonsAndGrowsDown) {
    const QuestionCase& row = GetParam();
    int nAskedWidth = -1;
    const std::optional<QuestionBesideButtons> laidOut =
        LayOutQuestionBesideButtons(row.question, row.nButtonLeft, UNITS, [&](int nWidth) {
            nAskedWidth = nWidth;
            return row.nWrappedHeight;
        });
    ASSERT_EQ(laidOut.has_value(), row.expected.has_value());
    if (!laidOut) return;
    EXPECT_EQ(laidOut->question, row.expected->question);
    EXPECT_EQ(laidOut->nGrowth, row.expected->nGrowth);
    EXPECT_EQ(nAskedWidth, row.expected->question.Width());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, QuestionBesideButtonsLayout,
    testing::Values(
        // Ends 7 pixels or more left of "<<": stays as it is.
        QuestionCase{"ClearOfTheButtons", {30, 100, 200, 113}, 207, 13, std::nullopt},
        // One pixel into the gap: narrowed, one line still enough.
        QuestionCase{"IntoTheGapOneLine", {30, 100, 201, 113}, 207, 13, QuestionBesideButtons{{30, 100, 200, 113}, 0}},
        // Under the buttons, wrapping to two lines: grows by a line.
        QuestionCase{"UnderTheButtonsTwoLines", {30, 100, 330, 113}, 220, 26, QuestionBesideButtons{{30, 100, 213, 126}, 13}},
        // Taller than its text needs: never shrinks.
        QuestionCase{"TallerThanItsText", {30, 100, 330, 139}, 220, 26, QuestionBesideButtons{{30, 100, 213, 139}, 0}}),
    [](const testing::TestParamInfo<QuestionCase>& info) { return info.param.name; });

}  // namespace
