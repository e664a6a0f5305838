// The navigation of the wizard sheet: turns the target of an answer into the page to show
// (or the end of the wizard), skipping the Host Select page and the download-mode page when
// the configuration does not need them. The sheet window acts on the result; tests drive it
// without a window.
#pragma once

#include <cstdint>

#include "model/upgrade_config.h"

struct PageSwitch {
    enum Kind {
        SHOW_PAGE,     // make page nPage current
        CLOSE_WIZARD,  // end the wizard's modal run
        NONE,          // a target that names no page: nothing changes
    };
    Kind kind;
    std::int32_t nPage;
};

class CWizardNavigation {
public:
    // config: the configuration whose switches skip pages; the wizard's is g_config.
    explicit CWizardNavigation(const UpgradeConfig& config = g_config) : m_config(config) {}

    // nTarget: a page number 1 to 16, 0 for the page before, -1 to close.
    PageSwitch GoToPage(std::int32_t nTarget);

    std::int32_t m_nCurPage = 1;   // the page GoToPage last switched to
    std::int32_t m_nPrevPage = 0;  // the page current before it

private:
    const UpgradeConfig& m_config;
};
