// The layout rules of a wizard page that need no window, shared by the pages themselves and
// by upgrade --check, which lays the pages out without showing them: the figure slots and
// their stepping buttons, the lines of a caution note, and how far the download comment
// grows the text it is appended to.
#pragma once

#include <cstdint>
#include <string>

#include "model/upgrade_config.h"

// A page shows the pictures of its first two figure bindings, one slot each.
constexpr int FIGURE_SLOTS = 2;
// The stepping buttons of figure slots 0 and 1: "<<", ">>".
constexpr std::int32_t FIGURE_BUTTON_IDS[FIGURE_SLOTS][2] = {{1011, 1012}, {1013, 1014}};

// The lines of a text as its line feeds give them, before any wrapping: a caution note's box
// is grown for these.
int CountTextLines(const std::string& text);

// The lines by which the download comment (message 46) grows the text it is appended to, a
// text of nTextLineFeeds line feeds: a line for each line feed of the text, of the one put
// between them and of the comment. The first figure slot gives up that height at its top.
// 0 when there is no comment, which then is not appended. The comment is config's.
int GetDownloadCommentGrowth(int nTextLineFeeds, const UpgradeConfig& config = g_config);
