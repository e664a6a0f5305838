// The wizard as data: for each of the sixteen pages its dialog template, the page its Yes
// and No answers lead to, and the texts and pictures it binds to its controls. The page
// window takes its description from here and only interprets it.
#pragma once

#include <cstdint>

constexpr int PAGE_COUNT = 16;
constexpr int MAX_BINDINGS = 8;

// Targets besides page numbers 1 to 16.
constexpr std::int32_t TARGET_PREVIOUS_PAGE = 0;
constexpr std::int32_t TARGET_CLOSE = -1;

// How a page treats the message of a binding.
constexpr std::int32_t ROLE_TEXT = 1;
constexpr std::int32_t ROLE_HEADING_BOLD = 2;
constexpr std::int32_t ROLE_HEADING = 3;
constexpr std::int32_t ROLE_FIGURE = 4;           // message id is a picture id (47 to 52)
constexpr std::int32_t ROLE_CAUTION_LABEL = 5;    // needs the preceding ROLE_CAUTION_TEXT
constexpr std::int32_t ROLE_CAUTION_TEXT = 6;
constexpr std::int32_t ROLE_APPEND_COMMENT = 7;   // changes the preceding figure of slot 0

struct PageBinding {
    std::int32_t nControlID;
    std::int32_t nMessageID;
    std::int32_t nRole;

    bool operator==(const PageBinding&) const = default;
};

// The description of one page, as the page table fills it. The wizard's page window
// derives from it and builds itself from these members.
class CPageDescription {
public:
    void SetTemplate(std::int32_t nTemplateID) { m_nTemplateID = nTemplateID; }
    void SetTargets(std::int32_t nYesPage, std::int32_t nNoPage) {
        m_nYesPage = nYesPage;
        m_nNoPage = nNoPage;
    }
    // Bindings beyond MAX_BINDINGS are not kept; no page of the table has more.
    void AddBinding(std::int32_t nControlID, std::int32_t nMessageID, std::int32_t nRole);

    std::int32_t m_nTemplateID = 0;
    std::int32_t m_nYesPage = 0;
    std::int32_t m_nNoPage = 0;
    std::int32_t m_nBindings = 0;
    PageBinding m_binding[MAX_BINDINGS] = {};
};

// Loads page nPage (1 to 16) of the table into page: its template, its targets and its
// bindings in their order. Other page numbers load nothing.
void LoadPageDescription(int nPage, CPageDescription& page);
