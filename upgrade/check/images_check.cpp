#include "check/images_check.h"

#include "check/config_check.h"
#include "check/picture_check.h"
#include "model/cp932.h"
#include "model/images_folder_loader.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"
#include "wizard/page_navigation.h"
#include "wizard/page_table.h"

#include <algorithm>
#include <cstdio>

namespace {

// Findings name the configuration file as it is written, not as start-up's messages do.
constexpr const char* CONFIG_FILE = CONFIG_FILE_NAME;

// A file that start-up would fail on: the wizard does not open.
void ReportUnopenedFile(const std::string& file, const OpenedFile& opened, unsigned languages, CFindings& findings) {
    findings.AddError(file, PlaceKind::NONE, 0,
                      (opened.status == OpenStatus::NOT_FOUND ? "the file is not found (" : "the file cannot be opened (") +
                          opened.path + ": " + opened.reason + "): the wizard does not start",
                      languages);
}

std::string PictureListKey(int nList) { return std::string(GetPictureListKey(FIRST_PICTURE_ID + nList)); }

// The checks of one language that need the files: the data file and the pictures, as the
// loader finds them with the language's own reading of common.txt.
class CLanguageFilesChecker {
public:
    CLanguageFilesChecker(CImagesFolderLoader& loader, const ConfigPass& pass, const CTextMeasure& measure,
                          ImagesCheckReport& report)
        : m_loader(loader), m_pass(pass), m_config(pass.config), m_measure(measure), m_nLanguage(pass.nLanguage),
          m_bit(LanguageBit(pass.nLanguage)), m_report(report) {}

    // Caution notes that no page of this language's road shows: "fig11", which belongs to no
    // page, and the notes of a page that the section makes the wizard skip.
    void CheckCautionNotes() {
        for (int i = 0; i < FIG_TEXT_COUNT; ++i) {
            if (m_config.fig_text[i].empty()) continue;
            const std::string key = "fig" + std::to_string(i + 1);
            const int nPage = FindCautionNotePage(FIRST_FIG_TEXT_ID + i);
            if (nPage == 0)
                WarnAtKey(key, "the caution note \"" + key + "\" is shown on no page of the wizard");
            else if (!IsPageShown(nPage, m_config))
                WarnAtKey(key, "the caution note \"" + key + "\" is never shown: " + SkippedPage(nPage));
            else
                CheckCautionNoteRoom(key, m_config.fig_text[i], nPage);
        }
    }

    // A note of more than three lines grows upward over what stands above its box; a line that
    // wraps for its width does not grow it, and what does not fit is cut off at its bottom.
    void CheckCautionNoteRoom(const std::string& key, const std::string& note, int nPage) {
        const int nLines = CountTextLines(note);
        const std::string obstacle = FindCautionNoteObstacle(nPage, nLines, m_measure.GetBaseUnits(),
                                                             m_measure.GetLineHeight(), m_nLanguage, m_config);
        if (!obstacle.empty())
            WarnAtKey(key, "the caution note \"" + key + "\" has " + std::to_string(nLines) +
                               " lines: grown upward from its box of 3, it runs under " + obstacle + " of page " +
                               std::to_string(nPage) + ", which hides part of it");
        const std::optional<CautionNoteFit> fit = MeasureCautionNote(nPage, note, m_measure, m_nLanguage);
        if (!fit || fit->bWhole) return;
        const int nCut = fit->nLinesNeeded - fit->nLinesShown;
        WarnAtKey(key, "the caution note \"" + key + "\" wraps to " + std::to_string(fit->nLinesNeeded) +
                           " lines at the width of its box on page " + std::to_string(nPage) + " in " +
                           SectionName(m_nLanguage) + ", which shows " +
                           std::to_string(fit->nLinesShown) + ": its last " +
                           (nCut == 1 ? std::string("line is") : std::to_string(nCut) + " lines are") + " cut off");
    }

    void CheckDataFile() {
        const std::string name = GetDataFileName(m_config);
        if (name.empty()) {
            m_report.findings.AddError(CONFIG_FILE, PlaceKind::NONE, 0,
                                       std::string("the ") + SectionName(m_nLanguage) +
                                           " section names no \"data file\": the wizard does not start",
                                       LANGUAGE_BITS_NONE);
            return;
        }
        const std::optional<OpenedFile> opened = m_loader.OpenDataFile(m_config);
        if (!opened) return;
        DataFileSummary summary = ::CheckDataFile(Cp932ToUtf8(name), *opened, m_config, m_bit, m_report.findings);
        for (DataFileSummary& known : m_report.dataFiles) {
            if (known.file != summary.file) continue;
            if (!known.bWalked) known = std::move(summary);  // the other section's "data" may fit it
            return;
        }
        m_report.dataFiles.push_back(std::move(summary));
    }

    void CheckPictures() {
        m_slots = ComputeFigureSlots(m_measure.GetBaseUnits(), m_measure.GetLineHeight(), m_nLanguage, m_config);
        for (int nList = 0; nList < PICTURE_LIST_COUNT; ++nList)
            if (CountPictures(FIRST_PICTURE_ID + nList, m_config) > 0) CheckListShown(nList);
        m_loader.LoadPictures(m_config);
    }

    // A file the loader could not open or read.
    void ReportProblem(const ImagesFileProblem& problem) {
        if (problem.kind == ImagesFileKind::PICTURE && problem.name.empty()) {
            const int nList = problem.nPictureID - FIRST_PICTURE_ID;
            AddAtKey(Severity::ERROR, PictureListKey(nList),
                     "entry " + std::to_string(problem.n + 1) + " of \"" + PictureListKey(nList) + "\" in the " +
                         SectionName(m_nLanguage) +
                         " section is empty (a key line without a value before its continuation lines): the wizard "
                         "does not start");
            return;
        }
        const std::string file = Cp932ToUtf8(problem.name);
        if (!problem.bOpened)
            ReportUnopenedFile(file, *problem.pOpened, m_bit, m_report.findings);
        else if (problem.nErrorID == ERR_NO_MEMORY)
            m_report.findings.AddError(file, PlaceKind::NONE, 0,
                                       "there is not enough memory to hold the file: the wizard does not start", m_bit);
        else
            m_report.findings.AddError(file, PlaceKind::NONE, 0,
                                       "the file cannot be read (" + problem.pOpened->path +
                                           "): the wizard does not start",
                                       m_bit);
    }

    // A picture as the loader read it: how it draws, and where.
    void CheckPicture(int nPictureID, const std::string& name, const PictureImage& image) {
        const std::string file = Cp932ToUtf8(name);
        PictureSummary& summary = FindSummary(file);
        summary.layout = CheckPictureBytes(file, image.Bytes(), m_bit, m_report.findings);
        if (!summary.layout) return;
        for (const FigureSlotPlace& place : m_slots) {
            if (place.nPictureID != nPictureID || !IsPageShown(place.nPage, m_config)) continue;
            const PixelRect drawn =
                ComputeFigureDestination(place.slot, place.client, summary.layout->nWidth, summary.layout->Height());
            summary.drawings.push_back({m_nLanguage, place.nPage, place.nSlot, drawn});
            CheckButtonsOver(file, drawn, place.nPage);
            if (drawn.Width() <= 0 || drawn.Height() <= 0)
                m_report.findings.AddWarning(file, PlaceKind::NONE, 0,
                                             "the picture draws nothing: its slot on page " +
                                                 std::to_string(place.nPage) + " has no room left",
                                             m_bit);
        }
    }

private:
    void CheckListShown(int nList) {
        for (const FigureSlotPlace& place : m_slots) {
            if (place.nPictureID != FIRST_PICTURE_ID + nList || IsPageShown(place.nPage, m_config)) continue;
            WarnAtKey(PictureListKey(nList), "the pictures of \"" + PictureListKey(nList) +
                                                 "\" are never shown: " + SkippedPage(place.nPage));
        }
    }

    // "the english section makes the wizard skip page 3 (...)"
    std::string SkippedPage(int nPage) const {
        return std::string("the ") + SectionName(m_nLanguage) + " section makes the wizard skip page " +
               std::to_string(nPage) +
               (nPage == 3 ? " (\"host select\" is not \"exist\")" : " (\"download mode\" is auto)");
    }

    // A finding on the line of the section that sets key.
    void AddAtKey(Severity severity, const std::string& key, const std::string& text) {
        const auto it = m_pass.keys.find(key);
        const bool bSet = it != m_pass.keys.end();
        m_report.findings.Add({severity, CONFIG_FILE, bSet ? PlaceKind::LINE : PlaceKind::NONE,
                               bSet ? static_cast<std::uint64_t>(it->second) : 0, text, LANGUAGE_BITS_NONE});
    }

    void WarnAtKey(const std::string& key, const std::string& text) { AddAtKey(Severity::WARNING, key, text); }

    // The page whose caution note is nMessageID, or 0.
    static int FindCautionNotePage(int nMessageID) {
        for (int nPage = 1; nPage <= PAGE_COUNT; ++nPage) {
            CPageDescription page;
            LoadPageDescription(nPage, page);
            for (int i = 0; i < page.m_nBindings; ++i)
                if (page.m_binding[i].nRole == ROLE_CAUTION_TEXT && page.m_binding[i].nMessageID == nMessageID)
                    return nPage;
        }
        return 0;
    }

    // The stepping buttons of a page's slots stand beside and below the slot areas; a picture
    // drawn under a shown one is partly hidden.
    void CheckButtonsOver(const std::string& file, const PixelRect& drawn, int nPage) {
        for (const FigureSlotPlace& other : m_slots) {
            if (other.nPage != nPage || CountPictures(other.nPictureID, m_config) < 2) continue;
            for (int k = 0; k < 2; ++k) {
                if (!Overlaps(drawn, other.buttons[k])) continue;
                m_report.findings.AddWarning(file, PlaceKind::NONE, 0,
                                             std::string("the picture is partly covered by the \"") +
                                                 (k == 0 ? "<<" : ">>") + "\" button of page " +
                                                 std::to_string(nPage) + " (drawn " +
                                                 std::to_string(drawn.Width()) + " x " +
                                                 std::to_string(drawn.Height()) + " at " +
                                                 std::to_string(drawn.left) + ", " + std::to_string(drawn.top) + ")",
                                             m_bit);
            }
        }
    }

    PictureSummary& FindSummary(const std::string& file) {
        for (PictureSummary& summary : m_report.pictures)
            if (summary.file == file) return summary;
        m_report.pictures.push_back({file, std::nullopt, {}});
        return m_report.pictures.back();
    }

    CImagesFolderLoader& m_loader;
    const ConfigPass& m_pass;
    const UpgradeConfig& m_config;  // this language's reading of common.txt
    const CTextMeasure& m_measure;
    int m_nLanguage;
    unsigned m_bit;
    ImagesCheckReport& m_report;
    std::vector<FigureSlotPlace> m_slots;  // of this language's pages
};

std::string Size(std::int32_t nWidth, std::int32_t nHeight) {
    return std::to_string(nWidth) + " x " + std::to_string(nHeight);
}

void PrintFindings(const ImagesCheckReport& report, Severity severity, std::ostream& out) {
    const int nCount = report.findings.Count(severity);
    const char* pszName = severity == Severity::ERROR ? "error" : "warning";
    if (nCount == 0) {
        out << "No " << pszName << "s.\n";
        return;
    }
    out << (severity == Severity::ERROR ? "Errors" : "Warnings") << " (" << nCount << "):\n";
    for (const Finding& finding : report.findings.Sorted())
        if (finding.severity == severity) out << "  " << FormatFinding(finding) << "\n";
}

// "259 x 52 on page 7 in english (shrunk to 71 %)"; pszLanguage null when both languages agree.
std::string DrawnSize(const PictureDrawing& drawing, const PictureLayout& layout, const char* pszLanguage) {
    const PixelRect& drawn = drawing.drawn;
    std::string text = Size(drawn.Width(), drawn.Height()) + " on page " + std::to_string(drawing.nPage);
    if (pszLanguage) text += std::string(" in ") + pszLanguage;
    if (drawn.Width() < layout.nWidth || drawn.Height() < layout.Height())
        text += " (shrunk to " + std::to_string(100 * std::max(drawn.Width(), 0) / layout.nWidth) + " %)";
    return text;
}

// One line a picture: its own size, then per page the drawn size, once when both languages agree.
void PrintPictures(const ImagesCheckReport& report, std::ostream& out) {
    if (report.pictures.empty()) return;
    out << "Pictures (the size each is drawn at in its slot):\n";
    for (const PictureSummary& picture : report.pictures) {
        out << "  " << picture.file;
        if (!picture.layout) {
            out << ": draws blank\n";
            continue;
        }
        const PictureLayout& layout = *picture.layout;
        out << " (" << Size(layout.nWidth, layout.Height()) << ", " << layout.wBitCount
            << (layout.wBitCount == 1 ? " bit)" : " bits)");
        if (picture.drawings.empty()) out << ": not shown";
        const char* pszSeparator = ": ";
        for (std::size_t i = 0; i < picture.drawings.size(); ++i) {
            const PictureDrawing& drawing = picture.drawings[i];
            const auto same = std::find_if(picture.drawings.begin(), picture.drawings.end(), [&](const PictureDrawing& d) {
                return d.nPage == drawing.nPage && d.nSlot == drawing.nSlot && d.nLanguage != drawing.nLanguage;
            });
            if (same != picture.drawings.end() && same->drawn == drawing.drawn) {
                if (same < picture.drawings.begin() + static_cast<std::ptrdiff_t>(i)) continue;
                out << pszSeparator << DrawnSize(drawing, layout, nullptr);
            } else {
                out << pszSeparator << DrawnSize(drawing, layout, SectionName(drawing.nLanguage));
            }
            pszSeparator = ", ";
        }
        out << "\n";
    }
}

void PrintDataFiles(const ImagesCheckReport& report, std::ostream& out) {
    for (const DataFileSummary& data : report.dataFiles) {
        if (!data.bWalked) continue;
        out << "Upgrade data " << data.file << ": " << data.nMessages << " System Exclusive messages, " << data.nBytes
            << " bytes; the schedule lasts " << Seconds(std::uint64_t{data.nScheduleMs} * 1000)
            << "; on a MIDI cable (3125 bytes a second) the data needs " << Seconds(data.nCableUs) << "; ";
        if (!data.longestBacklog) {
            out << "the schedule is never faster than the cable.\n";
            continue;
        }
        const CableBacklog& backlog = *data.longestBacklog;
        out << "the longest stretch where the schedule is faster than the cable: messages " << backlog.nFirst + 1
            << " to " << backlog.nLast + 1 << ", " << Seconds(backlog.nLengthUs) << " from the first one's due time, up to "
            << Seconds(backlog.nMaxLateUs) << " late.\n";
    }
}

}  // namespace

ImagesCheckReport CheckImagesFolder(const std::string& folder, const CTextMeasure& measure) {
    ImagesCheckReport report;
    report.folder = folder;
    bool bUtf8 = false;
    CLanguageFilesChecker* pFiles = nullptr;  // of the language being checked
    ImagesFolderHooks hooks;
    hooks.onConfigRead = [&](std::string_view text) { bUtf8 = CheckConfigIsUtf8(text, report.findings); };
    hooks.onProblem = [&](const ImagesFileProblem& problem) {
        if (problem.kind == ImagesFileKind::CONFIG)
            ReportUnopenedFile(CONFIG_FILE, *problem.pOpened, LANGUAGE_BITS_NONE, report.findings);
        else
            pFiles->ReportProblem(problem);
        return true;  // every file, not only the first that fails
    };
    hooks.onPicture = [&](int nPictureID, int, const std::string& name, PictureImage&& picture) {
        pFiles->CheckPicture(nPictureID, name, picture);
    };
    CImagesFolderLoader loader(folder, std::move(hooks));
    if (!loader.OpenConfigFile()) return report;
    ConfigPass passes[2];
    for (const int nLanguage : {LANGUAGE_ENGLISH, LANGUAGE_JAPANESE}) {
        ConfigPass& pass = passes[nLanguage];
        pass = CheckConfigPass(loader, nLanguage, bUtf8, report.findings);
        if (pass.nSectionLine == 0) continue;
        CheckCheckMessage(pass, report.findings);
        CLanguageFilesChecker files(loader, pass, measure, report);
        pFiles = &files;
        files.CheckDataFile();
        files.CheckPictures();
        files.CheckCautionNotes();
        pFiles = nullptr;
    }
    CheckSectionsAgree(passes[LANGUAGE_JAPANESE], passes[LANGUAGE_ENGLISH], report.findings);
    return report;
}

void PrintImagesCheckReport(const ImagesCheckReport& report, std::ostream& out) {
    out << "Checking the images folder " << report.folder << " in english and japanese\n";
    PrintFindings(report, Severity::ERROR, out);
    PrintFindings(report, Severity::WARNING, out);
    PrintPictures(report, out);
    PrintDataFiles(report, out);
}

int GetImagesCheckStatus(const ImagesCheckReport& report) {
    return report.findings.Count(Severity::ERROR) > 0 ? 1 : 0;
}
