// upgrade --check: everything wrong with an images folder at once, before anyone starts a
// transfer. The folder is read as start-up reads it, in both languages, with the program's own
// parser, loader and track walk; nothing is sent, no MIDI output and no window is opened. The
// pages are laid out with a measure of the page font that the caller hands in: the program's
// comes from Qt's offscreen platform, so no display is needed.
#pragma once

#include "check/check_findings.h"
#include "check/data_file_check.h"
#include "wizard/figure_geometry.h"
#include "wizard/picture_reader.h"
#include "wizard/text_measure.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Where one picture is drawn: in which language, on which page and slot, and at what size.
struct PictureDrawing {
    int nLanguage = 0;
    int nPage = 0;
    int nSlot = 0;
    PixelRect drawn;  // empty when nothing is drawn
};

struct PictureSummary {
    std::string file;  // as common.txt names it
    std::optional<PictureLayout> layout;
    std::vector<PictureDrawing> drawings;
};

struct ImagesCheckReport {
    std::string folder;
    CFindings findings;
    std::vector<DataFileSummary> dataFiles;  // each data file once, in the order met
    std::vector<PictureSummary> pictures;    // each picture once, in the order met
};

// Checks the images folder, laying the pages out with the page font as measure sets it. Each
// language's section is read into a record of its own; g_config and the language are not
// touched.
ImagesCheckReport CheckImagesFolder(const std::string& folder, const CTextMeasure& measure);

// The findings, errors first, then the pictures' drawn sizes and the data file summary.
void PrintImagesCheckReport(const ImagesCheckReport& report, std::ostream& out);

// The exit status of upgrade --check: 0 without errors, 1 with.
int GetImagesCheckStatus(const ImagesCheckReport& report);
