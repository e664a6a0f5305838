// Page switching of the wizard sheet.
#include "wizard/page_navigation.h"

#include "model/upgrade_config.h"
#include "wizard/page_table.h"

namespace {

constexpr std::int32_t HOST_SELECT_PAGE = 3;
constexpr std::int32_t DOWNLOAD_MODE_PAGE = 7;

bool IsPage(std::int32_t n) { return n >= 1 && n <= PAGE_COUNT; }

}  // namespace

PageSwitch CWizardNavigation::GoToPage(std::int32_t nTarget) {
    if (nTarget == TARGET_CLOSE) return {PageSwitch::CLOSE_WIZARD, m_nCurPage};

    if (nTarget == TARGET_PREVIOUS_PAGE) {
        // Going back keeps the page before, so that asking again from the same page (the
        // cancel question) returns to the same place.
        if (!IsPage(m_nPrevPage)) return {PageSwitch::NONE, m_nCurPage};
        m_nCurPage = m_nPrevPage;
        return {PageSwitch::SHOW_PAGE, m_nCurPage};
    }

    // One skip only, and only for exactly these targets, whichever page asks for them.
    if (nTarget == HOST_SELECT_PAGE && HasHostSelect(m_config) == 0) {
        nTarget = HOST_SELECT_PAGE + 1;
    } else if (nTarget == DOWNLOAD_MODE_PAGE && GetDownloadMode(m_config) == DOWNLOAD_MODE_AUTO) {
        nTarget = DOWNLOAD_MODE_PAGE + 1;
    }
    if (!IsPage(nTarget)) return {PageSwitch::NONE, m_nCurPage};

    m_nPrevPage = m_nCurPage;
    m_nCurPage = nTarget;
    return {PageSwitch::SHOW_PAGE, nTarget};
}
