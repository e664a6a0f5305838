// The sixteen page templates of the wizard (ids 102 and 107 to 121) as data: every control
// with its id, kind, position and size in dialog units. The page window creates its controls
// from here and finds them by id; nothing in this module needs a window.
#pragma once

#include <cstdint>
#include <span>

enum class ControlKind {
    TEXT,          // left-aligned, word-wrapped static text
    FRAME,         // an invisible rectangle that gives a figure slot its area
    BUTTON,        // push button with the text below
    COMBO_BOX,     // drop-down combo box with an edit field, unsorted
    PROGRESS_BAR,  // progress bar with a border, range 0 to 100
};

struct ControlTemplate {
    std::int32_t nID;
    ControlKind kind;
    int x, y, cx, cy;  // dialog units
    const char* pszText;  // buttons only; static texts are filled at run time
    bool bHidden;
    bool bDisabled;
};

struct DialogTemplate {
    std::int32_t nID;
    int cx, cy;  // dialog units
    std::span<const ControlTemplate> controls;
};

// Size of every page template, in dialog units.
constexpr int PAGE_TEMPLATE_CX = 277;
constexpr int PAGE_TEMPLATE_CY = 148;

// The template with this id, or null when there is none.
const DialogTemplate* FindDialogTemplate(std::int32_t nID);
