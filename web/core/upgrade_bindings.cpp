// The Upgrade tool of the web page, on the program's own code: an images folder handed over as
// a set of files is written into a folder of the core's file system and read by the one
// loader that start-up, --send and --check read through, so the page stops on the same files
// with the same messages and finds the same problems. It hands out the wizard's pages (texts
// as CP932 bytes, pictures as BMP files the browser reads the way the wizard draws them, and
// the layout the wizard computes), the navigation between them, the check message, the
// transfer's schedule, which the transmitter sends on, and the wizard's warning when the
// output goes away.
#include "check/images_check.h"
#include "midi/midi_reason_text.h"
#include "model/images_folder_loader.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"
#include "model/upgrade_data.h"
#include "resources/page_templates.h"
#include "transmit/check_message.h"
#include "transmit/transfer_schedule.h"
#include "wizard/figure_geometry.h"
#include "wizard/page_layout.h"
#include "wizard/page_navigation.h"
#include "wizard/page_table.h"
#include "wizard/picture_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#ifdef __EMSCRIPTEN__
#include <emscripten/bind.h>
#include <emscripten/val.h>
#endif

namespace {

// The page font of the wizard as the Linux build sets it (9 points of IPAPGothic): 7 × 13
// pixels a base unit, lines 13 pixels high. The page lays its texts out in the same.
constexpr DialogBaseUnits PAGE_BASE_UNITS{7, 13};
constexpr int PAGE_LINE_HEIGHT = 13;

// Where a version 4 or 5 information header holds its alpha mask.
constexpr std::size_t INFO_HEADER_ALPHA_MASK = 52;

// The size of the information header at offset 14 of a picture's file image (whose layout was
// read, so it is there).
std::size_t InfoHeaderSize(std::span<const std::uint8_t> image) {
    return static_cast<std::size_t>(image[14] | image[15] << 8 | image[16] << 16) | static_cast<std::size_t>(image[17]) << 24;
}

// Where the folders handed over are written, one fresh folder each.
constexpr const char* FOLDERS_ROOT = "/upgrade-folders";

// The page's own measure of a wrapped text: how high a label of the pages is for a CP932
// text at a width, as the browser sets it.
using WrappedHeightFunction = std::function<int(const std::string& cp932, int nWidth)>;

class CPageMeasure final : public CTextMeasure {
public:
    explicit CPageMeasure(WrappedHeightFunction wrappedHeight) : m_wrappedHeight(std::move(wrappedHeight)) {}
    DialogBaseUnits GetBaseUnits() const override { return PAGE_BASE_UNITS; }
    int GetLineHeight() const override { return PAGE_LINE_HEIGHT; }
    int GetWrappedHeight(const std::string& cp932, int nWidth) const override { return m_wrappedHeight(cp932, nWidth); }

private:
    WrappedHeightFunction m_wrappedHeight;
};

// Creates every folder of path below the root; the file itself is not made.
void MakeParentFolders(const std::string& path) {
    for (std::size_t nSlash = path.find('/', 1); nSlash != std::string::npos; nSlash = path.find('/', nSlash + 1))
        ::mkdir(path.substr(0, nSlash).c_str(), 0755);
}

}  // namespace

// A control of a page as the wizard lays it out for its first showing.
struct WebControl {
    std::int32_t nID = 0;
    ControlKind kind = ControlKind::TEXT;
    PixelRect rect;
    std::string text;  // CP932
    std::int32_t nRole = 0;
    bool bHidden = false;
};

// A figure slot and where each picture of its list is drawn in it.
struct WebFigureSlot {
    std::int32_t nPictureID = 0;
    PixelRect area;
    std::vector<PixelRect> drawn;  // an empty rectangle where a picture is not drawn
};

struct WebPage {
    int nPage = 0;
    std::int32_t nTemplateID = 0;
    std::int32_t nYesPage = 0;
    std::int32_t nNoPage = 0;
    PixelRect client;
    std::vector<WebControl> controls;
    std::vector<WebFigureSlot> figureSlots;

    // The control nID of the page, or nullptr when its template has none.
    WebControl* Find(std::int32_t nID) {
        const auto it = std::find_if(controls.begin(), controls.end(), [nID](const WebControl& c) { return c.nID == nID; });
        return it == controls.end() ? nullptr : &*it;
    }
};

// What the start-up of the wizard makes of the folder: nothing when it would open, else the
// message its box shows (CP932) and the file.
struct WebStartupProblem {
    std::string message;
    std::string file;
};

class CUpgradeWebFolder {
public:
    CUpgradeWebFolder() {
        static int s_nFolders = 0;
        ::mkdir(FOLDERS_ROOT, 0755);
        m_folder = std::string(FOLDERS_ROOT) + "/" + std::to_string(++s_nFolders);
        ::mkdir(m_folder.c_str(), 0755);
    }

    // A file of the folder by its path inside it ('/' between folders); false when it
    // cannot be written.
    bool AddFile(const std::string& relativePath, const std::vector<std::uint8_t>& bytes) {
        const std::string path = m_folder + "/" + relativePath;
        MakeParentFolders(path);
        std::FILE* pFile = std::fopen(path.c_str(), "wb");
        if (!pFile) return false;
        const bool bWritten = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
        return std::fclose(pFile) == 0 && bWritten;
    }

    // Start-up's reading in nLanguage: common.txt into g_config, the data file, the pictures.
    std::optional<WebStartupProblem> Load(int nLanguage) {
        SetLanguage(static_cast<std::int16_t>(nLanguage));
        g_config = UpgradeConfig{};
        m_data = std::make_unique<CUpgradeData>();
        for (auto& list : m_pictures) list.clear();
        std::optional<WebStartupProblem> problem;
        ImagesFolderHooks hooks;
        hooks.onProblem = [&problem](const ImagesFileProblem& p) {
            problem = WebStartupProblem{GetErrorText(p.nErrorID, p.shownName), p.name};
            return false;
        };
        hooks.onPicture = [this](int nPictureID, int, const std::string&, PictureImage&& picture) {
            m_pictures[nPictureID - FIRST_PICTURE_ID].push_back(std::move(picture));
        };
        CImagesFolderLoader loader(m_folder, std::move(hooks));
        m_bLoaded = loader.Load(nLanguage, g_config, *m_data);
        m_navigation = std::make_unique<CWizardNavigation>(g_config);
        return m_bLoaded ? std::nullopt : problem;
    }

    // upgrade --check's report of the folder: the findings, and the whole report as it prints it.
    ImagesCheckReport Check(WrappedHeightFunction wrappedHeight) const {
        return CheckImagesFolder(m_folder, CPageMeasure(std::move(wrappedHeight)));
    }

    // Page nPage (1 to 16) laid out as the wizard shows it first, its labels measured by
    // wrappedHeight.
    WebPage GetPage(int nPage, const WrappedHeightFunction& wrappedHeight) const;

    // The picture at n of list nPictureID as a BMP file that a reader reads the way the wizard
    // draws it; empty when the wizard draws nothing for it.
    std::vector<std::uint8_t> GetPictureFile(int nPictureID, int n) const {
        const PictureImage* pPicture = FindPicture(nPictureID, n);
        if (!pPicture) return {};
        const std::optional<PictureLayout> layout = ReadPictureLayout(pPicture->Bytes());
        if (!layout) return {};
        const std::array<std::uint8_t, 14> header = MakePictureFileHeader(*layout, pPicture->nSize);
        std::vector<std::uint8_t> file(header.begin(), header.end());
        file.insert(file.end(), pPicture->pBytes.get() + header.size(), pPicture->pBytes.get() + pPicture->nSize);
        // The wizard draws the colours alone, as the system's drawing does. A browser takes the
        // alpha mask of a version 4 or 5 header, and alpha bytes of 0 there (as most such
        // pictures have) would hide the picture: no mask, no alpha.
        if (InfoHeaderSize(file) >= INFO_HEADER_ALPHA_MASK + 4)
            std::fill_n(file.begin() + 14 + INFO_HEADER_ALPHA_MASK, 4, std::uint8_t{0});
        return file;
    }

    PageSwitch GoToPage(std::int32_t nTarget) { return m_navigation->GoToPage(nTarget); }

    // The check message when it is one that is sent; empty otherwise.
    std::vector<std::uint8_t> GetCheckMessageBytes() const {
        const std::uint8_t* pMessage = nullptr;
        std::uint32_t nLength = 0;
        if (!GetCheckMessage(pMessage, nLength)) return {};
        return {pMessage, pMessage + nLength};
    }

    TransferSchedule GetSchedule() const { return BuildTransferSchedule(*m_data); }

    // The wizard's warning after a transfer whose output was unplugged, in the folder's
    // language as UTF-8, naming the output (UTF-8).
    static std::string GetUnpluggedText(const std::string& outputName) {
        return GetTransferFailedText(
            DescribeMidiReason({MidiReasonKind::INTERFACE_REMOVED, outputName, ""}, GetLanguage()));
    }
    std::span<const std::uint8_t> GetTrack() const { return m_data->GetTrack(TRANSFER_TRACK); }

private:
    const PictureImage* FindPicture(int nPictureID, int n) const {
        const int nList = nPictureID - FIRST_PICTURE_ID;
        if (nList < 0 || nList >= PICTURE_LIST_COUNT || n < 0 || n >= static_cast<int>(m_pictures[nList].size()))
            return nullptr;
        return &m_pictures[nList][static_cast<std::size_t>(n)];
    }
    // The download-mode question beside the first slot's stepping buttons, as the wizard's
    // page lays it out (page_layout.h); the second slot is laid out again below it.
    void LayOutQuestionBesideButtons(WebPage& page, std::vector<FigureSlotLayout>& slots,
                                     const WrappedHeightFunction& wrappedHeight) const;
    WebFigureSlot LayOutSlot(const FigureSlotLayout& slot, PixelRect client) const;

    std::string m_folder;
    bool m_bLoaded = false;
    std::unique_ptr<CUpgradeData> m_data = std::make_unique<CUpgradeData>();
    std::array<std::vector<PictureImage>, PICTURE_LIST_COUNT> m_pictures;
    std::unique_ptr<CWizardNavigation> m_navigation = std::make_unique<CWizardNavigation>(g_config);
};

WebFigureSlot CUpgradeWebFolder::LayOutSlot(const FigureSlotLayout& slot, PixelRect client) const {
    WebFigureSlot web{slot.nPictureID, slot.area, {}};
    for (int n = 0; n < slot.nPictureCount; ++n) {
        const PictureImage* pPicture = FindPicture(slot.nPictureID, n);
        const std::optional<PictureLayout> layout =
            pPicture ? ReadPictureLayout(pPicture->Bytes()) : std::optional<PictureLayout>();
        web.drawn.push_back(layout ? ComputeFigureDestination(slot.area, client, layout->nWidth, layout->Height())
                                   : PixelRect{});
    }
    return web;
}

WebPage CUpgradeWebFolder::GetPage(int nPage, const WrappedHeightFunction& wrappedHeight) const {
    CPageDescription description;
    LoadPageDescription(nPage, description);
    WebPage page{nPage, description.m_nTemplateID, description.m_nYesPage, description.m_nNoPage, {}, {}, {}};
    const DialogTemplate* pTemplate = FindDialogTemplate(description.m_nTemplateID);
    if (!pTemplate) return page;
    page.client = DialogUnitsToPixels(0, 0, pTemplate->cx, pTemplate->cy, PAGE_BASE_UNITS);
    for (const ControlTemplate& control : pTemplate->controls)
        page.controls.push_back({control.nID, control.kind,
                                 DialogUnitsToPixels(control.x, control.y, control.cx, control.cy, PAGE_BASE_UNITS),
                                 control.pszText ? control.pszText : "", 0, control.bHidden});
    const auto findRect = [&page](std::int32_t nID) -> std::optional<PixelRect> {
        const WebControl* pControl = page.Find(nID);
        return pControl ? std::optional<PixelRect>(pControl->rect) : std::nullopt;
    };

    // The slots first, as the wizard sets them up before it fills the texts.
    std::vector<FigureSlotLayout> slots =
        LayOutFigureSlots(description, findRect, PAGE_LINE_HEIGHT, GetLanguage(), g_config);
    for (const FigureSlotLayout& slot : slots) {
        page.figureSlots.push_back(LayOutSlot(slot, page.client));
        if (slot.nPictureCount > 1)
            for (std::int32_t nID : FIGURE_BUTTON_IDS[page.figureSlots.size() - 1])
                if (WebControl* pButton = page.Find(nID)) pButton->bHidden = false;
    }

    const bool bEnglish = !IsJapanese();
    bool bCautionShown = false;
    std::int32_t nCautionTop = 0;
    for (int i = 0; i < description.m_nBindings; ++i) {
        const PageBinding& binding = description.m_binding[i];
        WebControl* pControl = page.Find(binding.nControlID);
        if (!pControl || pControl->kind != ControlKind::TEXT) continue;
        pControl->nRole = binding.nRole;
        switch (binding.nRole) {
            case ROLE_TEXT:
            case ROLE_HEADING_BOLD:
            case ROLE_HEADING:
                pControl->text = GetMessageText(binding.nMessageID);
                break;
            case ROLE_CAUTION_LABEL:
                pControl->bHidden = !bCautionShown;
                if (!bCautionShown) break;
                pControl->text = GetMessageText(binding.nMessageID);
                pControl->rect = LayOutCautionLabel(pControl->rect, nCautionTop, bEnglish);
                break;
            case ROLE_CAUTION_TEXT:
                pControl->text = GetMessageText(binding.nMessageID);
                pControl->bHidden = pControl->text.empty();
                if (pControl->bHidden) break;
                pControl->rect =
                    LayOutCautionText(pControl->rect, CountTextLines(pControl->text), PAGE_LINE_HEIGHT, bEnglish);
                bCautionShown = true;
                nCautionTop = pControl->rect.top;
                break;
            case ROLE_APPEND_COMMENT: {
                const int k = GetDownloadCommentGrowth(
                    static_cast<int>(std::count(pControl->text.begin(), pControl->text.end(), '\n')));
                if (k == 0) break;
                pControl->text += '\n' + GetMessageText(DOWNLOAD_COMMENT_ID);
                pControl->rect.bottom += k * PAGE_LINE_HEIGHT;
                break;
            }
            default:
                break;
        }
    }
    if (page.nTemplateID == TEMPLATE_DOWNLOAD_MODE) LayOutQuestionBesideButtons(page, slots, wrappedHeight);
    return page;
}

void CUpgradeWebFolder::LayOutQuestionBesideButtons(WebPage& page, std::vector<FigureSlotLayout>& slots,
                                                    const WrappedHeightFunction& wrappedHeight) const {
    WebControl* pQuestion = page.Find(IDC_DOWNLOAD_QUESTION);
    const WebControl* pPrev = page.Find(FIGURE_BUTTON_IDS[0][0]);
    if (slots.empty() || slots[0].nPictureCount <= 1 || !pQuestion || !pPrev) return;
    const std::optional<QuestionBesideButtons> laidOut = ::LayOutQuestionBesideButtons(
        pQuestion->rect, pPrev->rect.left, PAGE_BASE_UNITS,
        [&](int nWidth) { return wrappedHeight(pQuestion->text, nWidth); });
    if (!laidOut) return;
    pQuestion->rect = laidOut->question;
    if (slots.size() < 2) return;
    slots[1].area.top += laidOut->nGrowth;
    page.figureSlots[1] = LayOutSlot(slots[1], page.client);
}

#ifdef __EMSCRIPTEN__

namespace {

using emscripten::val;

val BytesToJs(std::span<const std::uint8_t> bytes) {
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), bytes.data()))
        .call<val>("slice");
}

std::vector<std::uint8_t> BytesFromJs(const val& array) {
    return emscripten::convertJSArrayToNumberVector<std::uint8_t>(array);
}

val TextToJs(const std::string& cp932) {
    return BytesToJs({reinterpret_cast<const std::uint8_t*>(cp932.data()), cp932.size()});
}

val RectToJs(const PixelRect& rect) {
    val js = val::object();
    js.set("left", rect.left);
    js.set("top", rect.top);
    js.set("width", rect.Width());
    js.set("height", rect.Height());
    return js;
}

const char* ControlKindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::TEXT: return "text";
        case ControlKind::FRAME: return "frame";
        case ControlKind::BUTTON: return "button";
        case ControlKind::COMBO_BOX: return "combo";
        case ControlKind::PROGRESS_BAR: return "progress";
    }
    return "";
}

const char* WalkEndName(TrackWalkEnd end) {
    switch (end) {
        case TrackWalkEnd::END_OF_TRACK: return "end-of-track";
        case TrackWalkEnd::TRACK_END: return "track-end";
        case TrackWalkEnd::BAD_EVENT: return "bad-event";
        case TrackWalkEnd::STOPPED: return "stopped";
    }
    return "";
}

// The JavaScript face of a folder: plain objects, texts as CP932 bytes (Uint8Array).
class UpgradeFolder {
public:
    bool addFile(const std::string& relativePath, const val& bytes) {
        return m_folder.AddFile(relativePath, BytesFromJs(bytes));
    }

    // null when the wizard would open; else {message, file} with CP932 bytes.
    val load(int nLanguage) {
        const std::optional<WebStartupProblem> problem = m_folder.Load(nLanguage);
        if (!problem) return val::null();
        val js = val::object();
        js.set("message", TextToJs(problem->message));
        js.set("file", TextToJs(problem->file));
        return js;
    }

    // wrappedHeight(cp932Bytes, width) -> pixels, the page's measure of its labels.
    val check(val wrappedHeight) const {
        const ImagesCheckReport report = m_folder.Check([wrappedHeight](const std::string& cp932, int nWidth) {
            return wrappedHeight(TextToJs(cp932), nWidth).as<int>();
        });
        val findings = val::array();
        for (const Finding& finding : report.findings.Sorted()) {
            val js = val::object();
            js.set("severity", finding.severity == Severity::ERROR ? "error" : "warning");
            js.set("text", FormatFinding(finding));
            findings.call<void>("push", js);
        }
        std::ostringstream printed;
        PrintImagesCheckReport(report, printed);
        val js = val::object();
        js.set("findings", findings);
        js.set("report", printed.str());
        js.set("errors", report.findings.Count(Severity::ERROR));
        return js;
    }

    // wrappedHeight as for check.
    val page(int nPage, val wrappedHeight) const {
        const WebPage page = m_folder.GetPage(nPage, [wrappedHeight](const std::string& cp932, int nWidth) {
            return wrappedHeight(TextToJs(cp932), nWidth).as<int>();
        });
        val controls = val::array();
        for (const WebControl& control : page.controls) {
            val js = val::object();
            js.set("id", control.nID);
            js.set("kind", ControlKindName(control.kind));
            js.set("rect", RectToJs(control.rect));
            js.set("text", TextToJs(control.text));
            js.set("role", control.nRole);
            js.set("hidden", control.bHidden);
            controls.call<void>("push", js);
        }
        val slots = val::array();
        for (const WebFigureSlot& slot : page.figureSlots) {
            val drawn = val::array();
            for (const PixelRect& rect : slot.drawn) drawn.call<void>("push", RectToJs(rect));
            val js = val::object();
            js.set("pictureId", slot.nPictureID);
            js.set("area", RectToJs(slot.area));
            js.set("drawn", drawn);
            slots.call<void>("push", js);
        }
        val js = val::object();
        js.set("page", page.nPage);
        js.set("templateId", page.nTemplateID);
        js.set("yes", page.nYesPage);
        js.set("no", page.nNoPage);
        js.set("client", RectToJs(page.client));
        js.set("controls", controls);
        js.set("figureSlots", slots);
        return js;
    }

    // The BMP file of a picture, or null when the wizard draws nothing for it.
    val picture(int nPictureID, int n) const {
        const std::vector<std::uint8_t> file = m_folder.GetPictureFile(nPictureID, n);
        return file.empty() ? val::null() : BytesToJs(file);
    }

    // {page} to show, or {close: true}; null for a target that names no page.
    val goToPage(int nTarget) {
        const PageSwitch next = m_folder.GoToPage(nTarget);
        if (next.kind == PageSwitch::NONE) return val::null();
        val js = val::object();
        js.set("close", next.kind == PageSwitch::CLOSE_WIZARD);
        js.set("page", next.nPage);
        return js;
    }

    std::string unpluggedText(const std::string& outputName) const {
        return CUpgradeWebFolder::GetUnpluggedText(outputName);
    }

    val checkMessage() const {
        const std::vector<std::uint8_t> message = m_folder.GetCheckMessageBytes();
        return message.empty() ? val::null() : BytesToJs(message);
    }

    // {messages: [{dueMs, bytes, progress}], end, endWaitSeconds, bytes}: progress is the
    // wizard's bar after the message, 0 to 100.
    val schedule() const {
        const TransferSchedule schedule = m_folder.GetSchedule();
        const std::span<const std::uint8_t> track = m_folder.GetTrack();
        val messages = val::array();
        for (const ScheduledSysEx& message : schedule.messages) {
            val js = val::object();
            js.set("dueMs", message.nDueMs);
            js.set("bytes", BytesToJs(GetScheduledMessageBytes(track, message)));
            js.set("progress", GetTrackProgress(message.nNextPos, schedule.nTrackLength));
            messages.call<void>("push", js);
        }
        val js = val::object();
        js.set("messages", messages);
        js.set("end", WalkEndName(schedule.end));
        js.set("endWaitSeconds", GetEndWaitSeconds());
        js.set("bytes", static_cast<double>(schedule.nBytes));
        return js;
    }

private:
    CUpgradeWebFolder m_folder;
};

}  // namespace

EMSCRIPTEN_BINDINGS(upgrade_tool) {
    emscripten::class_<UpgradeFolder>("UpgradeFolder")
        .constructor<>()
        .function("addFile", &UpgradeFolder::addFile)
        .function("load", &UpgradeFolder::load)
        .function("check", &UpgradeFolder::check)
        .function("page", &UpgradeFolder::page)
        .function("picture", &UpgradeFolder::picture)
        .function("goToPage", &UpgradeFolder::goToPage)
        .function("checkMessage", &UpgradeFolder::checkMessage)
        .function("unpluggedText", &UpgradeFolder::unpluggedText)
        .function("schedule", &UpgradeFolder::schedule);
}

#endif
