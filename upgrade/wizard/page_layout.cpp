#include "wizard/page_layout.h"

#include <algorithm>

#include "model/message_catalogue.h"

int CountTextLines(const std::string& text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

int GetDownloadCommentGrowth(int nTextLineFeeds, const UpgradeConfig& config) {
    // The comment is a configured text, the same in either language.
    const std::string comment = GetMessageText(DOWNLOAD_COMMENT_ID, LANGUAGE_ENGLISH, config);
    if (comment.empty()) return 0;
    return nTextLineFeeds + 1 + static_cast<int>(std::count(comment.begin(), comment.end(), '\n'));
}
