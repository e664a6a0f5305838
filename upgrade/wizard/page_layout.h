// The layout rules of a wizard page that need no window, shared by the pages themselves and
// by upgrade --check, which lays the pages out without showing them: the figure slots and
// their stepping buttons, the lines of a caution note, and how far the download comment
// grows the text it is appended to.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/upgrade_config.h"
#include "wizard/figure_geometry.h"
#include "wizard/page_table.h"

// A page shows the pictures of its first two figure bindings, one slot each.
constexpr int FIGURE_SLOTS = 2;
// The stepping buttons of figure slots 0 and 1: "<<", ">>".
constexpr std::int32_t FIGURE_BUTTON_IDS[FIGURE_SLOTS][2] = {{1011, 1012}, {1013, 1014}};

// The download-mode page (page 7) and its question, which stands between its two slots.
constexpr std::int32_t TEMPLATE_DOWNLOAD_MODE = 112;
constexpr std::int32_t IDC_DOWNLOAD_QUESTION = 1006;

// The lines of a text as its line feeds give them, before any wrapping: a caution note's box
// is grown for these.
int CountTextLines(const std::string& text);

// The lines by which the download comment (message 46) grows the text it is appended to, a
// text of nTextLineFeeds line feeds: a line for each line feed of the text, of the one put
// between them and of the comment. The first figure slot gives up that height at its top.
// 0 when there is no comment, which then is not appended. The comment is config's.
int GetDownloadCommentGrowth(int nTextLineFeeds, const UpgradeConfig& config = g_config);

// A figure slot as a page's bindings set it up: the binding that fills it, the picture list
// it shows, how many pictures that list has (its stepping buttons are shown for more than
// one) and its area in the page's pixels.
struct FigureSlotLayout {
    int nBinding = 0;
    std::int32_t nPictureID = 0;
    int nPictureCount = 0;
    PixelRect area;
};

// Where the page has the control nControlID, in its pixels; nothing when it lacks it.
using ControlRectLookup = std::function<std::optional<PixelRect>(std::int32_t nControlID)>;

// The figure slots of a page in nLanguage with config: its first FIGURE_SLOTS figure bindings
// whose control the page has, in binding order, each laid out in its frame. A download comment
// appended to a text (the text of its ROLE_TEXT binding) takes its growth, in lines of
// nLineHeight, off the top of the first slot. The page window turns these into its slots and
// buttons; upgrade --check lays the pages out with them.
std::vector<FigureSlotLayout> LayOutFigureSlots(const CPageDescription& page, const ControlRectLookup& findControl,
                                                int nLineHeight, int nLanguage, const UpgradeConfig& config);

// The download-mode question where the first slot's stepping buttons show (two or more
// pictures): they stand on the question's right end, so it wraps in the width left of "<<"
// (the usual 4 dialog units of units between controls) and grows downward by the lines that
// takes, heightAt(width) being its height when it wraps at a width; the second slot gives up
// that height at its top (growth). No control moves. Nothing when the question already ends
// left of the buttons.
struct QuestionBesideButtons {
    PixelRect question;
    std::int32_t nGrowth = 0;
};
std::optional<QuestionBesideButtons> LayOutQuestionBesideButtons(PixelRect question, std::int32_t nButtonLeft,
                                                                 DialogBaseUnits units,
                                                                 const std::function<int(int)>& heightAt);
