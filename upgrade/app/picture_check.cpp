#include "app/picture_check.h"

#include "resources/page_templates.h"
#include "setup/message_catalogue.h"
#include "wizard/page_navigation.h"
#include "wizard/page_table.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::size_t FILE_HEADER_SIZE = 14;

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

// Why ReadPictureLayout finds nothing to draw, in the file's own numbers: the first of its
// rules that the picture breaks.
std::string DescribeBlankPicture(std::span<const std::uint8_t> image) {
    const std::string size = std::to_string(image.size());
    if (image.size() < FILE_HEADER_SIZE + 40) return "it has " + size + " bytes, too few for its headers";
    const std::uint32_t nHeaderSize = ReadLE32(image, FILE_HEADER_SIZE);
    if (nHeaderSize != 40 && nHeaderSize != 108 && nHeaderSize != 124)
        return "its information header has " + std::to_string(nHeaderSize) + " bytes; only 40, 108 and 124 are read";
    const auto nWidth = static_cast<std::int32_t>(ReadLE32(image, 18));
    const auto nHeight = static_cast<std::int32_t>(ReadLE32(image, 22));
    const std::uint16_t wPlanes = ReadLE16(image, 26);
    const std::uint16_t wBits = ReadLE16(image, 28);
    const std::uint32_t nCompression = ReadLE32(image, 30);
    const std::string coding = std::to_string(wBits) + " bits per pixel with compression " + std::to_string(nCompression);
    if (wPlanes != 1) return "it has " + std::to_string(wPlanes) + " planes, not 1";
    if (nWidth <= 0 || nHeight == 0)
        return "its size is " + std::to_string(nWidth) + " x " + std::to_string(nHeight) + " pixels";
    if (nHeight < 0 && (nCompression == PICTURE_RLE8 || nCompression == PICTURE_RLE4))
        return "it is stored top-down and compressed (" + coding + ")";
    return "the drawing does not take " + coding + ", " + std::to_string(nWidth) + " x " + std::to_string(nHeight) +
           " pixels, " + std::to_string(ReadLE32(image, 46)) + " colours used, in " + size +
           " bytes (it draws 1, 4, 8, 16, 24 and 32 bits uncompressed, RLE8 at 8, RLE4 at 4, colour masks at 16 and "
           "32, with every row and a full colour table)";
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
        findings.AddWarning(file, PlaceKind::NONE, 0, "the picture draws blank: " + DescribeBlankPicture(image),
                            languages);
        return layout;
    }
    // The drawing takes the pixels right behind a full colour table, whatever the file header says.
    if (const std::uint32_t nPixelOffset = ReadLE32(image, 10); nPixelOffset != layout->nPixelOffset)
        findings.AddWarning(file, PlaceKind::NONE, 0,
                            "the picture's pixels start at byte " + std::to_string(nPixelOffset) +
                                ", but they are drawn from byte " + std::to_string(layout->nPixelOffset) +
                                ", right behind a full colour table: it shows shifted or wrong colours",
                            languages);
    return layout;
}
