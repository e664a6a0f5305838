// Navigation through the page table: the road of one upgrade with and without the two
// optional pages, the No paths, and going back from the cancel question, as one-line roads.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/upgrade_config.h"
#include "wizard/page_navigation.h"
#include "wizard/page_table.h"

namespace {

// The sheet without its window: the loaded pages and the navigation, answered by hand.
class Wizard {
public:
    Wizard() {
        for (int n = 1; n <= PAGE_COUNT; ++n) LoadPageDescription(n, m_page[n - 1]);
    }
    // Answers the current page and returns the page shown afterwards, or -1 once closed.
    int Answer(bool bYes) {
        const CPageDescription& page = m_page[m_nav.m_nCurPage - 1];
        PageSwitch next = m_nav.GoToPage(bYes ? page.m_nYesPage : page.m_nNoPage);
        if (next.kind == PageSwitch::CLOSE_WIZARD) m_bClosed = true;
        return m_bClosed ? -1 : m_nav.m_nCurPage;
    }
    int Yes() { return Answer(true); }
    int No() { return Answer(false); }

    CWizardNavigation m_nav;
    CPageDescription m_page[PAGE_COUNT];
    bool m_bClosed = false;
};

void Configure(int nHostSelect, int nDownloadMode) {
    g_config = UpgradeConfig{};
    g_config.host_select = nHostSelect;
    g_config.download_mode = nDownloadMode;
}

constexpr int CLOSED = 0;

struct RoadCase {
    const char* pszName;
    int nHostSelect;    // Host Select "exist" (1) or none (0)
    int nDownloadMode;  // manual (1) or automatic (2)
    // From page 1, steps each followed by a page number: Y answers Yes and N answers No, then
    // the page shown (0 once closed); P checks the page before, S the page the navigation
    // stands on (which stays the last one when the wizard closes).
    const char* pszScript;
};

void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.pszScript; }

class WizardRoad : public testing::TestWithParam<RoadCase> {};

TEST_P(WizardRoad, AnswersLeadToTheirPages) {
    Configure(GetParam().nHostSelect, GetParam().nDownloadMode);
    Wizard wizard;
    ASSERT_EQ(wizard.m_nav.m_nCurPage, 1);
    ASSERT_EQ(wizard.m_nav.m_nPrevPage, 0);
    std::istringstream in(GetParam().pszScript);
    std::string step;
    while (in >> step) {
        const int nExpected = std::stoi(step.substr(1));
        const int nBefore = wizard.m_bClosed ? CLOSED : wizard.m_nav.m_nCurPage;
        switch (step[0]) {
            case 'Y':
            case 'N': {
                ASSERT_FALSE(wizard.m_bClosed) << "step " << step << " after the wizard closed";
                const int nShown = wizard.Answer(step[0] == 'Y');
                ASSERT_EQ(nShown == -1 ? CLOSED : nShown, nExpected) << "step " << step << " from page " << nBefore;
                break;
            }
            case 'P': ASSERT_EQ(wizard.m_nav.m_nPrevPage, nExpected) << "at " << step; break;
            case 'S': ASSERT_EQ(wizard.m_nav.m_nCurPage, nExpected) << "at " << step; break;
            default: FAIL() << "bad step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, WizardRoad, testing::Values(
    // Yes on every page leads to the end, skipping the pages the configuration leaves out.
    RoadCase{"YesRoadWithEveryPage", 1, 1, "Y2 Y3 Y4 Y5 Y6 Y7 Y8 Y9 Y10 Y11 Y0"},
    RoadCase{"YesRoadInAutomaticDownloadMode", 1, 2, "Y2 Y3 Y4 Y5 Y6 Y8 Y9 Y10 Y11 Y0"},
    RoadCase{"YesRoadWithoutHostSelect", 0, 1, "Y2 Y4 Y5 Y6 Y7 Y8 Y9 Y10 Y11 Y0"},
    RoadCase{"YesRoadWithoutEitherPage", 0, 2, "Y2 Y4 Y5 Y6 Y8 Y9 Y10 Y11 Y0"},
    RoadCase{"SkippedHostSelectPageIsNotThePreviousPage", 0, 2, "Y2 Y4 P2 N14 N4"},
    // A second visit from the same page behaves the same.
    RoadCase{"NoOnTheCancelQuestionReturnsAndKeepsThePreviousPage", 1, 1,
             "Y2 Y3 Y4 Y5 N14 P5 N5 P5 N14 N5 S5 P5"},
    // No closes page 15 as well.
    RoadCase{"ConfirmedCancelFromPage1", 1, 1, "N14 Y15 N0 S15"},
    RoadCase{"ConfirmedCancelFromPage2", 1, 1, "Y2 N14 Y15 N0 S15"},
    RoadCase{"ConfirmedCancelFromPage3", 1, 1, "Y2 Y3 N14 Y15 N0 S15"},
    RoadCase{"ConfirmedCancelFromPage4", 1, 1, "Y2 Y3 Y4 N14 Y15 N0 S15"},
    RoadCase{"ConfirmedCancelFromPage5", 1, 1, "Y2 Y3 Y4 Y5 N14 Y15 N0 S15"},
    RoadCase{"ConfirmedCancelFromPage7", 1, 1, "Y2 Y3 Y4 Y5 Y6 Y7 N14 Y15 N0 S15"},
    RoadCase{"ConfirmedCancelFromPage8", 1, 1, "Y2 Y3 Y4 Y5 Y6 Y7 Y8 N14 Y15 N0 S15"},
    // The second pass goes through the driver page again; No on page 16 asks about
    // cancelling and comes back.
    RoadCase{"MissingCheckMessageLeadsThroughPage16BackToConnections", 1, 2,
             "Y2 Y3 Y4 Y5 Y6 N16 Y2 P16 Y3 Y4 Y5 Y6 N16 N14 N16"},
    // A failed upgrade repeats from the download-mode page (or the start page in automatic
    // mode) any number of times, whichever answer page 13 gets.
    RoadCase{"FailedUpgradeRepeatsFromTheDownloadModePage", 1, 1,
             "Y2 Y3 Y4 Y5 Y6 Y7 Y8 Y9 Y10 N12 Y13 Y7 Y8 Y9 Y10 N12 Y13 N7 Y8 Y9 Y10 N12 Y13 Y7 Y8 Y9 Y10 "
             "Y11 Y0"},
    RoadCase{"FailedUpgradeRepeatsFromTheStartPageInAutomaticMode", 1, 2,
             "Y2 Y3 Y4 Y5 Y6 Y8 Y9 Y10 N12 Y13 Y8 Y9 Y10 N12 Y13 N8 Y9 Y10 N12 Y13 Y8 Y9 Y10 Y11 Y0"},
    RoadCase{"NoOnTheFailurePageAsksAboutCancelling", 1, 2, "Y2 Y3 Y4 Y5 Y6 Y8 Y9 Y10 N12 N14 N12 N14 Y15"}),
    [](const testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.pszName); });

TEST(Navigation, SkipIsOneStepAndOnlyForItsExactTarget) {
    Configure(0, 2);
    CWizardNavigation nav;
    PageSwitch next = nav.GoToPage(7);
    EXPECT_EQ(next.kind, PageSwitch::SHOW_PAGE);
    EXPECT_EQ(next.nPage, 8);
    next = nav.GoToPage(3);
    EXPECT_EQ(next.nPage, 4);
    EXPECT_EQ(nav.m_nPrevPage, 8);
    EXPECT_EQ(nav.GoToPage(8).nPage, 8);
    EXPECT_EQ(nav.GoToPage(4).nPage, 4);
}

TEST(Navigation, CloseLeavesThePagesAsTheyWere) {
    Configure(1, 1);
    CWizardNavigation nav;
    nav.GoToPage(11);
    EXPECT_EQ(nav.GoToPage(TARGET_CLOSE).kind, PageSwitch::CLOSE_WIZARD);
    EXPECT_EQ(nav.m_nCurPage, 11);
    EXPECT_EQ(nav.m_nPrevPage, 1);
}

TEST(Navigation, TargetsThatNameNoPageChangeNothing) {
    Configure(1, 1);
    CWizardNavigation nav;
    EXPECT_EQ(nav.GoToPage(TARGET_PREVIOUS_PAGE).kind, PageSwitch::NONE);  // nothing before 1
    EXPECT_EQ(nav.GoToPage(17).kind, PageSwitch::NONE);
    EXPECT_EQ(nav.GoToPage(-2).kind, PageSwitch::NONE);
    EXPECT_EQ(nav.m_nCurPage, 1);
    EXPECT_EQ(nav.m_nPrevPage, 0);
}

}  // namespace
