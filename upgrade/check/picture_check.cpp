#include "check/picture_check.h"

#include "resources/page_templates.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"
#include "wizard/page_layout.h"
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

// The controls of a page as its template places them, for the page layout.
ControlRectLookup TemplateControls(const DialogTemplate& page, DialogBaseUnits units) {
    return [&page, units](std::int32_t nID) { return FindControlRect(page, nID, units); };
}

// "it is cut short: its ... need N bytes from byte P on, but the file has only M there"
std::string CutShort(const std::string& what, std::uint64_t nNeeded, std::uint64_t nFrom, std::size_t nSize) {
    return "it is cut short: " + what + " " + std::to_string(nNeeded) + " bytes from byte " + std::to_string(nFrom) +
           " on, but the file has only " + std::to_string(nSize > nFrom ? nSize - nFrom : 0) + " there";
}

// The drawing takes the pixels from right behind a full colour table (or the headers), wherever
// the file header puts them. Where the two differ: the cause in the file's numbers (a colour
// table with fewer entries than the bit count allows, or pixels elsewhere) and how to save the
// picture so that they meet. Nothing when they meet.
std::optional<std::string> DescribeMisplacedPixels(std::span<const std::uint8_t> image, std::uint64_t nDrawnFrom) {
    const std::uint32_t nPixelOffset = ReadLE32(image, 10);
    if (nPixelOffset == nDrawnFrom) return std::nullopt;
    const std::uint64_t nTableStart = FILE_HEADER_SIZE + ReadLE32(image, FILE_HEADER_SIZE);
    const std::uint16_t wBits = ReadLE16(image, 28);
    const std::string misplaced = "its pixels start at byte " + std::to_string(nPixelOffset) +
                                  ", but they are drawn from byte " + std::to_string(nDrawnFrom) + ", right behind ";
    if (wBits <= 8 && nPixelOffset >= nTableStart && nPixelOffset < nDrawnFrom && (nPixelOffset - nTableStart) % 4 == 0)
        return "its colour table has " + std::to_string((nPixelOffset - nTableStart) / 4) + " entries and " +
               misplaced + "a full colour table of " + std::to_string(1u << wBits) +
               " entries; save it with a full colour table";
    const std::string behind = wBits <= 8                 ? "a full colour table"
                               : nDrawnFrom > nTableStart ? "its colour masks"
                                                          : "its headers";
    return misplaced + behind + "; save it with its pixels right behind " + behind;
}

// Why ReadPictureLayout finds nothing to draw, in the file's own numbers: the first of its
// rules that the picture breaks.
std::string DescribeBlankPicture(std::span<const std::uint8_t> image) {
    const std::string size = std::to_string(image.size());
    if (image.size() < FILE_HEADER_SIZE + 40) return "it has " + size + " bytes, too few for its headers";
    const std::uint32_t nHeaderSize = ReadLE32(image, FILE_HEADER_SIZE);
    if (nHeaderSize != 40 && nHeaderSize != 108 && nHeaderSize != 124)
        return "its information header has " + std::to_string(nHeaderSize) + " bytes; only 40, 108 and 124 are read";
    if (image.size() < FILE_HEADER_SIZE + nHeaderSize) return "it has " + size + " bytes, too few for its headers";
    const auto nWidth = static_cast<std::int32_t>(ReadLE32(image, 18));
    const auto nHeight = static_cast<std::int32_t>(ReadLE32(image, 22));
    const std::uint16_t wPlanes = ReadLE16(image, 26);
    const std::uint16_t wBits = ReadLE16(image, 28);
    const std::uint32_t nCompression = ReadLE32(image, 30);
    const std::uint32_t nColoursUsed = ReadLE32(image, 46);
    const std::string coding = std::to_string(wBits) + " bits per pixel with compression " + std::to_string(nCompression);
    const bool bDrawable = (nCompression == PICTURE_RGB && (wBits == 1 || wBits == 4 || wBits == 8 || wBits == 16 ||
                                                            wBits == 24 || wBits == 32)) ||
                           (nCompression == PICTURE_RLE8 && wBits == 8) || (nCompression == PICTURE_RLE4 && wBits == 4) ||
                           (nCompression == PICTURE_BITFIELDS && (wBits == 16 || wBits == 32));
    if (wPlanes != 1) return "it has " + std::to_string(wPlanes) + " planes, not 1";
    if (!bDrawable)
        return "the drawing does not take " + coding +
               " (it draws 1, 4, 8, 16, 24 and 32 bits uncompressed, RLE8 at 8, RLE4 at 4, colour masks at 16 and 32)";
    if (nWidth <= 0 || nHeight == 0 || nHeight == INT32_MIN)
        return "its size is " + std::to_string(nWidth) + " x " + std::to_string(nHeight) + " pixels";
    if (nHeight < 0 && (nCompression == PICTURE_RLE8 || nCompression == PICTURE_RLE4))
        return "it is stored top-down and compressed (" + coding + ")";
    const std::uint64_t nRows = nHeight < 0 ? -static_cast<std::int64_t>(nHeight) : nHeight;
    if (static_cast<std::uint64_t>(nWidth) * nRows > 16384ull * 16384ull)
        return "its " + std::to_string(nWidth) + " x " + std::to_string(nRows) +
               " pixels are more than the drawing takes (16384 x 16384)";
    const std::uint64_t nEntries = wBits <= 8 ? std::uint64_t{1} << wBits : 0;
    if (nColoursUsed > nEntries && wBits <= 8)
        return "it says it uses " + std::to_string(nColoursUsed) + " colours, more than " + std::to_string(wBits) +
               " bits per pixel can choose from";
    const std::uint64_t nTableStart = FILE_HEADER_SIZE + nHeaderSize;
    const std::uint64_t nPixelOffset =
        nTableStart + 4 * nEntries + (nCompression == PICTURE_BITFIELDS && nHeaderSize == 40 ? 12 : 0);
    const std::uint64_t nStride = (static_cast<std::uint64_t>(nWidth) * wBits + 31) / 32 * 4;
    // A picture whole where its file header puts the pixels misses them only where they are drawn from.
    const std::uint32_t nFilePixelOffset = ReadLE32(image, 10);
    const bool bCompressed = nCompression == PICTURE_RLE8 || nCompression == PICTURE_RLE4;
    if (nFilePixelOffset >= nTableStart && nFilePixelOffset < image.size() &&
        (bCompressed || nStride * nRows <= image.size() - nFilePixelOffset))
        if (const std::optional<std::string> misplaced = DescribeMisplacedPixels(image, nPixelOffset))
            return *misplaced;
    if (nPixelOffset > image.size() && nEntries > 0)
        return CutShort("its colour table of " + std::to_string(nEntries) + " colours needs", 4 * nEntries, nTableStart,
                        image.size());
    if (nPixelOffset >= image.size()) return "it ends before its pixel data begins (byte " + std::to_string(nPixelOffset) + ")";
    return CutShort("its " + std::to_string(nRows) + " rows of " + std::to_string(nStride) + " bytes need",
                    nStride * nRows, nPixelOffset, image.size());
}

// How many rows, from the bottom, a run-length coded picture fills before its data ends;
// nothing when the data reaches its end mark or fills every row. Walks the codes as the
// drawing does: a run, an end of line, an end of picture, a move, or a stretch of pixels
// stored as they are (padded to 16 bits).
std::optional<std::int32_t> FindRunLengthRowsBeforeCut(std::span<const std::uint8_t> image, const PictureLayout& layout) {
    const bool bRle4 = layout.nCompression == PICTURE_RLE4;
    std::size_t nPos = layout.nPixelOffset;
    std::int64_t y = 0;
    while (y < layout.Height()) {
        if (image.size() - nPos < 2) return static_cast<std::int32_t>(y);
        const std::uint8_t count = image[nPos];
        const std::uint8_t code = image[nPos + 1];
        nPos += 2;
        if (count > 0) continue;  // a run within the row
        if (code == 0) {
            ++y;  // end of line
        } else if (code == 1) {
            return std::nullopt;  // end of picture
        } else if (code == 2) {
            if (image.size() - nPos < 2) return static_cast<std::int32_t>(y);
            y += image[nPos + 1];
            nPos += 2;
        } else {
            std::size_t nBytes = bRle4 ? (code + 1u) / 2 : code;
            nBytes += nBytes % 2;
            if (image.size() - nPos < nBytes) return static_cast<std::int32_t>(y);
            nPos += nBytes;
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<FigureSlotPlace> ComputeFigureSlots(DialogBaseUnits units, int nLineHeight, int nLanguage,
                                                const UpgradeConfig& config) {
    std::vector<FigureSlotPlace> places;
    for (int nPage = 1; nPage <= PAGE_COUNT; ++nPage) {
        CPageDescription page;
        LoadPageDescription(nPage, page);
        const DialogTemplate* pTemplate = FindDialogTemplate(page.m_nTemplateID);
        if (!pTemplate) continue;
        const PixelRect client = DialogUnitsToPixels(0, 0, pTemplate->cx, pTemplate->cy, units);
        const std::vector<FigureSlotLayout> slots =
            LayOutFigureSlots(page, TemplateControls(*pTemplate, units), nLineHeight, nLanguage, config);
        for (std::size_t nSlot = 0; nSlot < slots.size(); ++nSlot) {
            FigureSlotPlace place{nPage, static_cast<int>(nSlot), slots[nSlot].nPictureID, slots[nSlot].area, client, {}};
            for (int k = 0; k < 2; ++k)
                place.buttons[k] = FindControlRect(*pTemplate, FIGURE_BUTTON_IDS[nSlot][k], units).value_or(PixelRect{});
            places.push_back(place);
        }
    }
    return places;
}

std::string FindCautionNoteObstacle(int nPage, int nLines, DialogBaseUnits units, int nLineHeight, int nLanguage,
                                    const UpgradeConfig& config) {
    CPageDescription page;
    LoadPageDescription(nPage, page);
    const DialogTemplate* pTemplate = FindDialogTemplate(page.m_nTemplateID);
    if (!pTemplate) return {};
    const bool bEnglish = nLanguage == LANGUAGE_ENGLISH;
    const std::vector<FigureSlotLayout> slots =
        LayOutFigureSlots(page, TemplateControls(*pTemplate, units), nLineHeight, nLanguage, config);
    std::optional<PixelRect> note;
    std::vector<std::pair<std::string, PixelRect>> shown;  // what the note may run into, in page order
    std::map<std::int32_t, std::pair<std::size_t, std::string>> texts;  // by control: its entry in shown, its text
    for (int i = 0; i < page.m_nBindings; ++i) {
        const PageBinding& binding = page.m_binding[i];
        const std::optional<PixelRect> control = FindControlRect(*pTemplate, binding.nControlID, units);
        if (!control) continue;
        switch (binding.nRole) {
            case ROLE_TEXT:
            case ROLE_HEADING_BOLD:
            case ROLE_HEADING: {
                std::string text = GetMessageText(binding.nMessageID, nLanguage, config);
                if (text.empty()) break;
                texts[binding.nControlID] = {shown.size(), std::move(text)};
                shown.emplace_back("the text above it", *control);
                break;
            }
            case ROLE_FIGURE: {
                // The stepping buttons of the slot this binding fills, where its list has more than one picture.
                const auto slot = std::find_if(slots.begin(), slots.end(),
                                               [i](const FigureSlotLayout& s) { return s.nBinding == i; });
                if (slot == slots.end() || slot->nPictureCount <= 1) break;
                const std::size_t nSlot = static_cast<std::size_t>(slot - slots.begin());
                for (int k = 0; k < 2; ++k)
                    if (const auto button = FindControlRect(*pTemplate, FIGURE_BUTTON_IDS[nSlot][k], units))
                        shown.emplace_back(k == 0 ? "the \"<<\" button" : "the \">>\" button", *button);
                break;
            }
            case ROLE_APPEND_COMMENT: {
                // The instructions grow downward by the comment's lines.
                const auto it = texts.find(binding.nControlID);
                if (it == texts.end()) break;
                shown[it->second.first].second.bottom +=
                    GetDownloadCommentGrowth(CountTextLines(it->second.second) - 1, config) * nLineHeight;
                break;
            }
            case ROLE_CAUTION_TEXT:
                note = LayOutCautionText(*control, nLines, nLineHeight, bEnglish);
                break;
            default:
                break;
        }
    }
    if (!note) return {};
    for (const auto& [name, rect] : shown)
        if (Overlaps(*note, rect)) return name;
    return {};
}

std::optional<CautionNoteFit> MeasureCautionNote(int nPage, const std::string& note, const CTextMeasure& measure,
                                                 int nLanguage) {
    CPageDescription page;
    LoadPageDescription(nPage, page);
    const DialogTemplate* pTemplate = FindDialogTemplate(page.m_nTemplateID);
    if (!pTemplate) return std::nullopt;
    for (int i = 0; i < page.m_nBindings; ++i) {
        const PageBinding& binding = page.m_binding[i];
        if (binding.nRole != ROLE_CAUTION_TEXT) continue;
        const std::optional<PixelRect> control = FindControlRect(*pTemplate, binding.nControlID, measure.GetBaseUnits());
        if (!control) return std::nullopt;
        const int nLineHeight = measure.GetLineHeight();
        const PixelRect box = LayOutCautionText(*control, CountTextLines(note), nLineHeight, nLanguage == LANGUAGE_ENGLISH);
        const int nNeeded = measure.GetWrappedHeight(note, box.Width());
        return CautionNoteFit{nNeeded <= box.Height(), (nNeeded + nLineHeight - 1) / nLineHeight,
                              box.Height() / nLineHeight};
    }
    return std::nullopt;
}

bool Overlaps(const PixelRect& a, const PixelRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool IsPageShown(int nPage, const UpgradeConfig& config) {
    CWizardNavigation navigation(config);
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
    if (layout->nCompression == PICTURE_RLE8 || layout->nCompression == PICTURE_RLE4) {
        if (const std::optional<std::int32_t> nRows = FindRunLengthRowsBeforeCut(image, *layout))
            findings.AddWarning(file, PlaceKind::NONE, 0,
                                std::string("the picture's ") + (layout->nCompression == PICTURE_RLE8 ? "RLE8" : "RLE4") +
                                    " data ends after " + std::to_string(*nRows) + " of its " +
                                    std::to_string(layout->Height()) + " rows, without its end mark: only its bottom " +
                                    std::to_string(*nRows) + " rows are drawn",
                                languages);
    }
    if (const std::optional<std::string> misplaced = DescribeMisplacedPixels(image, layout->nPixelOffset))
        findings.AddWarning(file, PlaceKind::NONE, 0, "the picture shows shifted or wrong colours: " + *misplaced,
                            languages);
    return layout;
}
