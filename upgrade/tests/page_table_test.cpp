// The wizard's page table as the sheet loads it.
#include <vector>

#include <gtest/gtest.h>

#include "wizard/page_table.h"

std::ostream& operator<<(std::ostream& os, const PageBinding& b) {
    return os << "(" << b.nControlID << ", " << b.nMessageID << ", " << b.nRole << ")";
}

namespace {

std::vector<PageBinding> Bindings(const CPageDescription& page) {
    return std::vector<PageBinding>(page.m_binding, page.m_binding + page.m_nBindings);
}

TEST(PageTable, TemplatesAndTargetsOfEveryPage) {
    struct Expected {
        int nTemplateID, nYes, nNo, nBindings;
    };
    const Expected kPages[PAGE_COUNT] = {
        {102, 2, 14, 4},  {107, 3, 14, 5},  {108, 4, 14, 5},  {109, 5, 14, 5},
        {110, 6, 14, 4},  {111, 7, 16, 5},  {112, 8, 14, 8},  {113, 9, 14, 4},
        {114, 10, 12, 3}, {115, 11, 12, 5}, {116, -1, -1, 3}, {117, 13, 14, 1},
        {118, 7, 7, 1},   {119, 15, 0, 1},  {120, -1, -1, 2}, {121, 2, 14, 1},
    };
    for (int n = 1; n <= PAGE_COUNT; ++n) {
        CPageDescription page;
        LoadPageDescription(n, page);
        EXPECT_EQ(page.m_nTemplateID, kPages[n - 1].nTemplateID) << "page " << n;
        EXPECT_EQ(page.m_nYesPage, kPages[n - 1].nYes) << "page " << n;
        EXPECT_EQ(page.m_nNoPage, kPages[n - 1].nNo) << "page " << n;
        EXPECT_EQ(page.m_nBindings, kPages[n - 1].nBindings) << "page " << n;
    }
}

TEST(PageTable, BindingsKeepTheirOrder) {
    CPageDescription welcome;
    LoadPageDescription(1, welcome);
    EXPECT_EQ(Bindings(welcome), (std::vector<PageBinding>{
                                     {1003, 3, ROLE_TEXT},
                                     {1004, 4, ROLE_HEADING_BOLD},
                                     {1006, 35, ROLE_CAUTION_TEXT},
                                     {1005, 2, ROLE_CAUTION_LABEL},
                                 }));
    // The download-mode page uses all eight: the comment follows both figures.
    CPageDescription download;
    LoadPageDescription(7, download);
    EXPECT_EQ(Bindings(download), (std::vector<PageBinding>{
                                      {1003, 17, ROLE_HEADING},
                                      {1004, 18, ROLE_TEXT},
                                      {1006, 19, ROLE_TEXT},
                                      {1005, 50, ROLE_FIGURE},
                                      {1007, 51, ROLE_FIGURE},
                                      {1004, 46, ROLE_APPEND_COMMENT},
                                      {1009, 41, ROLE_CAUTION_TEXT},
                                      {1008, 2, ROLE_CAUTION_LABEL},
                                  }));
    CPageDescription complete;
    LoadPageDescription(11, complete);
    EXPECT_EQ(Bindings(complete), (std::vector<PageBinding>{
                                      {1003, 25, ROLE_HEADING},
                                      {1004, 26, ROLE_TEXT},
                                      {1005, 27, ROLE_TEXT},
                                  }));
}

TEST(PageTable, FiguresNameTheirPictureLists) {
    const int kFigurePages[][2] = {{2, 47}, {3, 48}, {6, 49}, {10, 52}};
    for (const auto& [nPage, nPictureID] : kFigurePages) {
        CPageDescription page;
        LoadPageDescription(nPage, page);
        ASSERT_GE(page.m_nBindings, 3) << "page " << nPage;
        EXPECT_EQ(page.m_binding[2], (PageBinding{1005, nPictureID, ROLE_FIGURE})) << "page " << nPage;
    }
}

TEST(PageTable, CautionLabelFollowsItsCautionText) {
    for (int n = 1; n <= PAGE_COUNT; ++n) {
        CPageDescription page;
        LoadPageDescription(n, page);
        for (int i = 0; i < page.m_nBindings; ++i) {
            if (page.m_binding[i].nRole != ROLE_CAUTION_LABEL) continue;
            ASSERT_GT(i, 0) << "page " << n;
            EXPECT_EQ(page.m_binding[i - 1].nRole, ROLE_CAUTION_TEXT) << "page " << n;
            EXPECT_EQ(page.m_binding[i - 1].nMessageID, 34 + n) << "page " << n;
            EXPECT_EQ(page.m_binding[i].nMessageID, 2) << "page " << n;
        }
    }
}

TEST(PageDescription, KeepsAtMostEightBindings) {
    CPageDescription page;
    for (int i = 0; i < 10; ++i) page.AddBinding(1000 + i, i, ROLE_TEXT);
    EXPECT_EQ(page.m_nBindings, MAX_BINDINGS);
    EXPECT_EQ(page.m_binding[7].nControlID, 1007);
}

}  // namespace
