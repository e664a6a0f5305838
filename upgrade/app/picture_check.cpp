#include "app/picture_check.h"

#include "resources/page_templates.h"
#include "setup/message_catalogue.h"
#include "wizard/page_navigation.h"
#include "wizard/page_table.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::size_t FILE_HEADER_SIZE = 14;
constexpr std::size_t HEADERS_SIZE = 54;  // file header and the 40-byte information header

std::uint32_t ReadLE32(std::span<const std::uint8_t> image, std::size_t at) {
    return std::uint32_t{image[at]} | std::uint32_t{image[at + 1]} << 8 | std::uint32_t{image[at + 2]} << 16 |
           std::uint32_t{image[at + 3]} << 24;
}

std::uint16_t ReadLE16(std::span<const std::uint8_t> image, std::size_t at) {
    return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}

std::optional<PixelRect> FindControlRect(const DialogTemplate& page, std::int32_t nID, DialogBaseUnits units) {
    for (const ControlTemplate& control : page.controls)
        if (control.nID == nID) return DialogUnitsToPixels(control.x, control.y, control.cx, control.cy, units);
    return std::nullopt;
}

// Why ReadPictureLayout finds nothing to draw, in the file's own numbers.
std::string DescribeBlankPicture(std::span<const std::uint8_t> image) {
    if (image.size() < HEADERS_SIZE)
        return "it has " + std::to_string(image.size()) + " bytes, fewer than the 54 of its headers";
    const auto nWidth = static_cast<std::int32_t>(ReadLE32(image, 18));
    const auto nHeight = static_cast<std::int32_t>(ReadLE32(image, 22));
    const std::uint16_t wBits = ReadLE16(image, 28);
    if (nHeight < 0) return "it is stored top-down (height " + std::to_string(nHeight) + ")";
    if (nWidth <= 0 || nHeight == 0)
        return "its size is " + std::to_string(nWidth) + " x " + std::to_string(nHeight) + " pixels";
    if (wBits != 1 && wBits != 4 && wBits != 8 && wBits != 24)
        return "it has " + std::to_string(wBits) + " bits per pixel; only 1, 4, 8 and 24 are drawn";
    return "its " + std::to_string(image.size()) + " bytes are too few for " + std::to_string(nWidth) + " x " +
           std::to_string(nHeight) + " pixels of " + std::to_string(wBits) + " bits behind a full colour table";
}

}  // namespace

std::vector<FigureSlotPlace> ComputeFigureSlots(DialogBaseUnits units, int nLineHeight) {
    std::vector<FigureSlotPlace> places;
    const bool bEnglish = !IsJapanese();
    for (int nPage = 1; nPage <= PAGE_COUNT; ++nPage) {
        CPageDescription page;
        LoadPageDescription(nPage, page);
        const DialogTemplate* pTemplate = FindDialogTemplate(page.m_nTemplateID);
        if (!pTemplate) continue;
        const PixelRect client = DialogUnitsToPixels(0, 0, pTemplate->cx, pTemplate->cy, units);
        std::vector<FigureSlotPlace> slots;
        std::map<std::int32_t, std::string> texts;  // by control: what the download comment is appended to
        for (int i = 0; i < page.m_nBindings; ++i) {
            const PageBinding& binding = page.m_binding[i];
            const std::optional<PixelRect> control = FindControlRect(*pTemplate, binding.nControlID, units);
            if (!control) continue;
            if (binding.nRole == ROLE_TEXT) {
                texts[binding.nControlID] = GetMessageText(binding.nMessageID);
            } else if (binding.nRole == ROLE_FIGURE && slots.size() < 2) {
                const int nSlot = static_cast<int>(slots.size());
                slots.push_back({nPage, nSlot, binding.nMessageID, LayOutFigureSlot(*control, bEnglish), client});
            } else if (binding.nRole == ROLE_APPEND_COMMENT && !slots.empty()) {
                // The instructions grow by a line for each line feed of text, LF and comment,
                // and the first slot gives up that height at its top.
                const std::string comment = GetMessageText(DOWNLOAD_COMMENT_ID);
                if (comment.empty()) continue;
                const std::string text = texts[binding.nControlID] + "\n" + comment;
                slots[0].slot.top += static_cast<int>(std::count(text.begin(), text.end(), '\n')) * nLineHeight;
            }
        }
        places.insert(places.end(), slots.begin(), slots.end());
    }
    return places;
}

bool IsPageShown(int nPage) {
    CWizardNavigation navigation;
    const PageSwitch result = navigation.GoToPage(nPage);
    return result.kind == PageSwitch::SHOW_PAGE && result.nPage == nPage;
}

std::optional<PictureLayout> CheckPictureBytes(const std::string& file, std::span<const std::uint8_t> image,
                                               unsigned languages, CFindings& findings) {
    const std::optional<PictureLayout> layout = ReadPictureLayout(image);
    if (!layout) {
        findings.AddWarning(file, PlaceKind::NONE, 0,
                            "the picture draws blank: " + DescribeBlankPicture(image), languages);
        return layout;
    }
    // The slots draw the bytes behind a full colour table as plain rows, whatever the headers say.
    if (const std::uint32_t nCompression = ReadLE32(image, 30); nCompression != 0)
        findings.AddWarning(file, PlaceKind::NONE, 0,
                            "the picture is compressed (compression " + std::to_string(nCompression) +
                                "), but its bytes are drawn as plain rows: it shows noise",
                            languages);
    if (const std::uint32_t nInfoSize = ReadLE32(image, FILE_HEADER_SIZE); nInfoSize != 40)
        findings.AddWarning(file, PlaceKind::NONE, 0,
                            "the picture's information header has " + std::to_string(nInfoSize) +
                                " bytes, not 40: its colours and rows are read from the wrong place",
                            languages);
    else if (const std::uint32_t nPixelOffset = ReadLE32(image, 10); nPixelOffset != layout->nPixelOffset)
        findings.AddWarning(file, PlaceKind::NONE, 0,
                            "the picture's rows start at byte " + std::to_string(nPixelOffset) +
                                ", but they are drawn from byte " + std::to_string(layout->nPixelOffset) +
                                ", right behind a full colour table: it shows shifted or wrong colours",
                            languages);
    return layout;
}
