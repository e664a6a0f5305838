// The checks of the pictures for upgrade --check: a picture that the figure slots would draw
// blank or garbled, and the size at which each is drawn in its slot. The slots are laid out
// with the window-free arithmetic of the pages (the templates in dialog units and the page
// font's metrics), so no display is needed.
#pragma once

#include "check/check_findings.h"
#include "wizard/figure_geometry.h"
#include "wizard/page_layout.h"
#include "wizard/picture_reader.h"
#include "wizard/text_measure.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A figure slot of a page as the wizard lays it out: the picture list it shows, its area and
// the page's client area, in pixels.
struct FigureSlotPlace {
    int nPage = 0;
    int nSlot = 0;
    int nPictureID = 0;
    PixelRect slot;
    PixelRect client;
    PixelRect buttons[2];  // "<<" and ">>", shown when the slot's list has more than one picture
};

// True when the two rectangles share pixels.
bool Overlaps(const PixelRect& a, const PixelRect& b);

// The figure slots of every page in nLanguage with config (the download comment takes height
// from the first slot of the download-mode page). units and nLineHeight are the page font's.
std::vector<FigureSlotPlace> ComputeFigureSlots(DialogBaseUnits units, int nLineHeight, int nLanguage,
                                                const UpgradeConfig& config);

// What a caution note of nLines lines covers on nPage once the page has grown it upward over
// its three-line box (ROLE_CAUTION_TEXT), in nLanguage with config: the first shown control it
// reaches ("the \"<<\" button", "the text above it"), or empty when it fits. The page grows the
// note for its line feeds only (see MeasureCautionNote for lines that wrap).
std::string FindCautionNoteObstacle(int nPage, int nLines, DialogBaseUnits units, int nLineHeight, int nLanguage,
                                    const UpgradeConfig& config);

// How much of a caution note its box on a page shows.
struct CautionNoteFit {
    bool bWhole = true;    // the note's wrapped lines take no more than the box's height
    int nLinesNeeded = 0;  // the lines it wraps to at the box's width
    int nLinesShown = 0;   // the whole lines the box holds
};

// The caution note as nPage sets it in nLanguage: its box grown upward for the note's line
// feeds as the page does, then the note wrapped at the box's width by measure. Nothing when
// the page has no caution note.
std::optional<CautionNoteFit> MeasureCautionNote(int nPage, const std::string& note, const CTextMeasure& measure,
                                                 int nLanguage);

// True when the wizard shows nPage at all with config: the Host Select page and the
// download-mode page can be skipped.
bool IsPageShown(int nPage, const UpgradeConfig& config);

// Reports what keeps a picture from drawing as its file shows it: nothing drawn at all, or
// pixels taken from another place than the file header names. The layout when it draws.
std::optional<PictureLayout> CheckPictureBytes(const std::string& file, std::span<const std::uint8_t> image,
                                               unsigned languages, CFindings& findings);
