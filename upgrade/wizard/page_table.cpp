// The sixteen pages of the upgrade wizard. Binding order matters: a caution label follows
// its caution text, and the appended download comment follows the figure it reshapes.
#include "wizard/page_table.h"

namespace {

struct PageRow {
    std::int32_t nTemplateID;
    std::int32_t nYesPage;
    std::int32_t nNoPage;
    PageBinding bindings[MAX_BINDINGS];  // in use up to the first with control id 0
};

const PageRow kPageTable[PAGE_COUNT] = {
    // 1: welcome and responsibility notice
    {102, 2, 14, {{1003, 3, 1}, {1004, 4, 2}, {1006, 35, 6}, {1005, 2, 5}}},
    // 2: connections
    {107, 3, 14, {{1003, 5, 3}, {1004, 6, 1}, {1005, 47, 4}, {1007, 36, 6}, {1006, 2, 5}}},
    // 3: Host Select switch
    {108, 4, 14, {{1003, 7, 3}, {1004, 8, 1}, {1005, 48, 4}, {1007, 37, 6}, {1006, 2, 5}}},
    // 4: MIDI output
    {109, 5, 14, {{1003, 10, 3}, {1004, 11, 1}, {1005, 12, 1}, {1007, 38, 6}, {1006, 2, 5}}},
    // 5: connection check offered
    {110, 6, 14, {{1003, 13, 3}, {1004, 14, 1}, {1006, 39, 6}, {1005, 2, 5}}},
    // 6: does the instrument show the check message?
    {111, 7, 16, {{1003, 15, 3}, {1004, 16, 1}, {1005, 49, 4}, {1007, 40, 6}, {1006, 2, 5}}},
    // 7: download mode, two picture series
    {112, 8, 14, {{1003, 17, 3}, {1004, 18, 1}, {1006, 19, 1}, {1005, 50, 4}, {1007, 51, 4},
                  {1004, 46, 7}, {1009, 41, 6}, {1008, 2, 5}}},
    // 8: start the upgrade?
    {113, 9, 14, {{1003, 20, 3}, {1004, 21, 1}, {1006, 42, 6}, {1005, 2, 5}}},
    // 9: transmission; leaves by itself to its Yes target
    {114, 10, 12, {{1003, 22, 3}, {1005, 43, 6}, {1004, 2, 5}}},
    // 10: does the instrument show the final message?
    {115, 11, 12, {{1003, 23, 3}, {1004, 24, 1}, {1005, 52, 4}, {1007, 44, 6}, {1006, 2, 5}}},
    // 11: complete
    {116, -1, -1, {{1003, 25, 3}, {1004, 26, 1}, {1005, 27, 1}}},
    // 12: failed; repeat?
    {117, 13, 14, {{1003, 28, 1}}},
    // 13: switch off and on, then from the download mode again
    {118, 7, 7, {{1003, 29, 1}}},
    // 14: cancel the upgrade?
    {119, 15, 0, {{1003, 30, 1}}},
    // 15: not performed; support contacts
    {120, -1, -1, {{1003, 31, 1}, {1004, 32, 1}}},
    // 16: check message not received; check the connection again?
    {121, 2, 14, {{1003, 33, 1}}},
};

}  // namespace

void CPageDescription::AddBinding(std::int32_t nControlID, std::int32_t nMessageID,
                                  std::int32_t nRole) {
    if (m_nBindings >= MAX_BINDINGS) return;
    m_binding[m_nBindings] = PageBinding{nControlID, nMessageID, nRole};
    ++m_nBindings;
}

void LoadPageDescription(int nPage, CPageDescription& page) {
    if (nPage < 1 || nPage > PAGE_COUNT) return;
    const PageRow& row = kPageTable[nPage - 1];
    page.SetTemplate(row.nTemplateID);
    page.SetTargets(row.nYesPage, row.nNoPage);
    for (const PageBinding& binding : row.bindings) {
        if (binding.nControlID == 0) break;
        page.AddBinding(binding.nControlID, binding.nMessageID, binding.nRole);
    }
}
