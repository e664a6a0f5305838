// Navigation through the page table: the road of one upgrade with and without the two
// optional pages, the No paths, and going back from the cancel question.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "setup/upgrade_config.h"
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

struct RoadCase {
    int nHostSelect;
    int nDownloadMode;
    std::vector<int> road;  // pages shown after page 1, ending with -1 for closing
};

std::ostream& operator<<(std::ostream& os, const RoadCase& c) {
    return os << "host select " << c.nHostSelect << ", download mode " << c.nDownloadMode;
}

class UpgradeRoad : public testing::TestWithParam<RoadCase> {};

TEST_P(UpgradeRoad, YesOnEveryPageLeadsToTheEnd) {
    Configure(GetParam().nHostSelect, GetParam().nDownloadMode);
    Wizard wizard;
    EXPECT_EQ(wizard.m_nav.m_nCurPage, 1);
    EXPECT_EQ(wizard.m_nav.m_nPrevPage, 0);
    std::vector<int> shown;
    while (!wizard.m_bClosed && shown.size() < 20) shown.push_back(wizard.Yes());
    EXPECT_EQ(shown, GetParam().road);
}

INSTANTIATE_TEST_SUITE_P(
    EveryConfiguration, UpgradeRoad,
    testing::Values(RoadCase{1, 1, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1}},
                    RoadCase{1, 2, {2, 3, 4, 5, 6, 8, 9, 10, 11, -1}},
                    RoadCase{0, 1, {2, 4, 5, 6, 7, 8, 9, 10, 11, -1}},
                    RoadCase{0, 2, {2, 4, 5, 6, 8, 9, 10, 11, -1}}),
    [](const testing::TestParamInfo<RoadCase>& info) {
        return std::string(info.param.nHostSelect ? "HostSelect" : "NoHostSelect") +
               (info.param.nDownloadMode == 1 ? "Manual" : "Auto");
    });

// Walks Yes from page 1 to the given page.
void YesUntil(Wizard& wizard, int nPage) {
    for (int i = 0; i < 20 && wizard.m_nav.m_nCurPage != nPage; ++i) wizard.Yes();
    ASSERT_EQ(wizard.m_nav.m_nCurPage, nPage);
}

TEST(Navigation, SkippedHostSelectPageIsNotThePreviousPage) {
    Configure(0, 2);
    Wizard wizard;
    EXPECT_EQ(wizard.Yes(), 2);
    EXPECT_EQ(wizard.Yes(), 4);
    EXPECT_EQ(wizard.m_nav.m_nPrevPage, 2);
    EXPECT_EQ(wizard.No(), 14);
    EXPECT_EQ(wizard.No(), 4);
}

TEST(Navigation, NoOnTheCancelQuestionReturnsAndKeepsThePreviousPage) {
    Configure(1, 1);
    Wizard wizard;
    YesUntil(wizard, 5);
    EXPECT_EQ(wizard.No(), 14);
    EXPECT_EQ(wizard.m_nav.m_nPrevPage, 5);
    EXPECT_EQ(wizard.No(), 5);
    EXPECT_EQ(wizard.m_nav.m_nPrevPage, 5);
    // A second visit from the same page behaves the same.
    EXPECT_EQ(wizard.No(), 14);
    EXPECT_EQ(wizard.No(), 5);
    EXPECT_EQ(wizard.m_nav.m_nCurPage, 5);
    EXPECT_EQ(wizard.m_nav.m_nPrevPage, 5);
}

TEST(Navigation, ConfirmedCancelShowsTheContactsAndCloses) {
    for (int nPage : {1, 2, 3, 4, 5, 7, 8}) {
        Configure(1, 1);
        Wizard wizard;
        YesUntil(wizard, nPage);
        EXPECT_EQ(wizard.No(), 14) << "from page " << nPage;
        EXPECT_EQ(wizard.Yes(), 15);
        EXPECT_EQ(wizard.No(), -1);  // No closes page 15 as well
        EXPECT_EQ(wizard.m_nav.m_nCurPage, 15);
    }
}

TEST(Navigation, MissingCheckMessageLeadsThroughPage16BackToConnections) {
    Configure(1, 2);
    Wizard wizard;
    YesUntil(wizard, 6);
    EXPECT_EQ(wizard.No(), 16);
    EXPECT_EQ(wizard.Yes(), 2);
    EXPECT_EQ(wizard.m_nav.m_nPrevPage, 16);
    // The second pass goes through the driver page again.
    EXPECT_EQ(wizard.Yes(), 3);
    EXPECT_EQ(wizard.Yes(), 4);
    // No on page 16 asks about cancelling and comes back.
    YesUntil(wizard, 6);
    EXPECT_EQ(wizard.No(), 16);
    EXPECT_EQ(wizard.No(), 14);
    EXPECT_EQ(wizard.No(), 16);
}

struct RetryCase {
    int nDownloadMode;
    int nRetryPage;  // where page 13 leads
};

std::ostream& operator<<(std::ostream& os, const RetryCase& c) {
    return os << "download mode " << c.nDownloadMode;
}

class FailedUpgrade : public testing::TestWithParam<RetryCase> {};

TEST_P(FailedUpgrade, RepeatsFromTheDownloadModeAnyNumberOfTimes) {
    Configure(1, GetParam().nDownloadMode);
    Wizard wizard;
    YesUntil(wizard, 10);
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(wizard.No(), 12);
        EXPECT_EQ(wizard.Yes(), 13);
        EXPECT_EQ(wizard.Answer(attempt % 2 == 0), GetParam().nRetryPage);
        YesUntil(wizard, 9);
        EXPECT_EQ(wizard.Yes(), 10);
    }
    EXPECT_EQ(wizard.Yes(), 11);
    EXPECT_EQ(wizard.Yes(), -1);
}

INSTANTIATE_TEST_SUITE_P(BothModes, FailedUpgrade,
                         testing::Values(RetryCase{1, 7}, RetryCase{2, 8}),
                         [](const testing::TestParamInfo<RetryCase>& info) {
                             return std::string(info.param.nDownloadMode == 1 ? "Manual" : "Auto");
                         });

TEST(Navigation, NoOnTheFailurePageAsksAboutCancelling) {
    Configure(1, 2);
    Wizard wizard;
    YesUntil(wizard, 10);
    EXPECT_EQ(wizard.No(), 12);
    EXPECT_EQ(wizard.No(), 14);
    EXPECT_EQ(wizard.No(), 12);
    EXPECT_EQ(wizard.No(), 14);
    EXPECT_EQ(wizard.Yes(), 15);
}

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
