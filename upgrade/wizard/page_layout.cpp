#include "wizard/page_layout.h"

#include <algorithm>
#include <map>

#include "model/message_catalogue.h"

int CountTextLines(const std::string& text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

int GetDownloadCommentGrowth(int nTextLineFeeds, const UpgradeConfig& config) {
    // The comment is a configured text, the same in either language.
    const std::string comment = GetMessageText(DOWNLOAD_COMMENT_ID, LANGUAGE_ENGLISH, config);
    if (comment.empty()) return 0;
    return nTextLineFeeds + 1 + static_cast<int>(std::count(comment.begin(), comment.end(), '\n'));
}

std::vector<FigureSlotLayout> LayOutFigureSlots(const CPageDescription& page, const ControlRectLookup& findControl,
                                                int nLineHeight, int nLanguage, const UpgradeConfig& config) {
    std::vector<FigureSlotLayout> slots;
    std::map<std::int32_t, std::string> texts;  // by control: what the download comment is appended to
    const bool bEnglish = nLanguage == LANGUAGE_ENGLISH;
    for (int i = 0; i < page.m_nBindings; ++i) {
        const PageBinding& binding = page.m_binding[i];
        const std::optional<PixelRect> control = findControl(binding.nControlID);
        if (!control) continue;
        if (binding.nRole == ROLE_TEXT) {
            texts[binding.nControlID] =
                GetMessageText(binding.nMessageID, static_cast<std::int16_t>(nLanguage), config);
        } else if (binding.nRole == ROLE_FIGURE && slots.size() < FIGURE_SLOTS) {
            slots.push_back({i, binding.nMessageID, CountPictures(binding.nMessageID, config),
                             LayOutFigureSlot(*control, bEnglish)});
        } else if (binding.nRole == ROLE_APPEND_COMMENT && !slots.empty()) {
            const std::string& text = texts[binding.nControlID];
            slots[0].area.top += GetDownloadCommentGrowth(CountTextLines(text) - 1, config) * nLineHeight;
        }
    }
    return slots;
}

std::optional<QuestionBesideButtons> LayOutQuestionBesideButtons(PixelRect question, std::int32_t nButtonLeft,
                                                                 DialogBaseUnits units,
                                                                 const std::function<int(int)>& heightAt) {
    const std::int32_t nRight = nButtonLeft - DialogUnitsToPixels(4, 0, 0, 0, units).left;
    if (question.right <= nRight) return std::nullopt;
    question.right = nRight;
    const std::int32_t nGrowth = std::max(0, heightAt(question.Width()) - question.Height());
    question.bottom += nGrowth;
    return QuestionBesideButtons{question, nGrowth};
}
