// Control lists of the page templates. Buttons of the figure slots start hidden; "<<" also
// disabled, since a series starts at its first picture.
#include "resources/page_templates.h"

#include <array>

namespace {

using K = ControlKind;

constexpr ControlTemplate Text(std::int32_t nID, int x, int y, int cx, int cy) {
    return {nID, K::TEXT, x, y, cx, cy, "", false, false};
}
constexpr ControlTemplate Frame(std::int32_t nID, int x, int y, int cx, int cy) {
    return {nID, K::FRAME, x, y, cx, cy, "", true, false};
}
constexpr ControlTemplate PrevButton(std::int32_t nID, int x, int y) {
    return {nID, K::BUTTON, x, y, 50, 14, "<<", true, true};
}
constexpr ControlTemplate NextButton(std::int32_t nID, int x, int y) {
    return {nID, K::BUTTON, x, y, 50, 14, ">>", true, false};
}

// The caution label and the three-line caution text at the bottom of most pages.
constexpr ControlTemplate CautionLabel(std::int32_t nID) { return Text(nID, 7, 140, 21, 8); }
constexpr ControlTemplate CautionText(std::int32_t nID) { return Text(nID, 29, 124, 248, 24); }

constexpr std::array kWelcome = {  // 102, page 1
    Text(1003, 7, 0, 270, 42), Text(1004, 7, 45, 270, 41), CautionLabel(1005), CautionText(1006),
};
constexpr std::array kConnections = {  // 107, page 2
    PrevButton(1011, 170, 106), NextButton(1012, 227, 106), Text(1003, 7, 0, 270, 8),
    Text(1004, 24, 9, 253, 16), Frame(1005, 24, 28, 232, 74), CautionLabel(1006),
    CautionText(1007),
};
constexpr std::array kHostSelect = {  // 108, page 3
    PrevButton(1011, 170, 106), NextButton(1012, 227, 106), Text(1003, 7, 0, 270, 8),
    Text(1004, 24, 9, 253, 25), Frame(1005, 24, 37, 241, 66), CautionLabel(1006),
    CautionText(1007),
};
constexpr std::array kDriverSettings = {  // 109, page 4
    Text(1003, 7, 0, 270, 8), Text(1004, 24, 9, 250, 25), Text(1005, 23, 49, 254, 8),
    ControlTemplate{1002, K::COMBO_BOX, 24, 61, 148, 56, "", false, false},
    CautionLabel(1006), CautionText(1007),
};
constexpr std::array kConnection = {  // 110, page 5
    Text(1003, 7, 0, 270, 8), Text(1004, 24, 9, 246, 25), CautionLabel(1005), CautionText(1006),
};
constexpr std::array kConfirmation = {  // 111, page 6
    PrevButton(1011, 170, 77), NextButton(1012, 227, 77), Text(1003, 7, 0, 270, 8),
    Text(1004, 24, 9, 250, 25), Frame(1005, 24, 37, 160, 38), CautionLabel(1006),
    CautionText(1007),
};
constexpr std::array kDownloadMode = {  // 112, page 7
    Text(1003, 7, 0, 270, 8), Text(1004, 24, 9, 253, 8), Frame(1005, 24, 18, 232, 52),
    Text(1006, 24, 72, 253, 8), Frame(1007, 24, 82, 160, 38), CautionLabel(1008),
    CautionText(1009), PrevButton(1011, 170, 64), NextButton(1012, 227, 64),
    PrevButton(1013, 170, 106), NextButton(1014, 227, 106),
};
constexpr std::array kStart = {  // 113, page 8
    Text(1003, 7, 0, 270, 8), Text(1004, 24, 9, 253, 49), CautionLabel(1005), CautionText(1006),
};
constexpr std::array kUpgrading = {  // 114, page 9
    Text(1003, 7, 0, 270, 8),
    ControlTemplate{1010, K::PROGRESS_BAR, 15, 27, 255, 14, "", false, false},
    Text(1004, 7, 139, 21, 9), CautionText(1005),
};
constexpr std::array kFinish = {  // 115, page 10
    PrevButton(1011, 170, 77), NextButton(1012, 227, 77), Text(1003, 7, 0, 270, 8),
    Text(1004, 24, 9, 253, 24), Frame(1005, 24, 37, 160, 38), CautionLabel(1006),
    CautionText(1007),
};
constexpr std::array kComplete = {  // 116, page 11
    Text(1003, 7, 0, 270, 8), Text(1004, 24, 9, 253, 49), Text(1005, 95, 63, 182, 16),
};
constexpr std::array kOneText = {  // 117, 118, 119, 121: pages 12, 13, 14, 16
    Text(1003, 7, 0, 270, 72),
};
constexpr std::array kNotPerformed = {  // 120, page 15
    Text(1003, 7, 0, 270, 40), Text(1004, 7, 56, 270, 40),
};

constexpr DialogTemplate Page(std::int32_t nID, std::span<const ControlTemplate> controls) {
    return {nID, PAGE_TEMPLATE_CX, PAGE_TEMPLATE_CY, controls};
}

const std::array kTemplates = {
    Page(102, kWelcome),      Page(107, kConnections), Page(108, kHostSelect),
    Page(109, kDriverSettings), Page(110, kConnection), Page(111, kConfirmation),
    Page(112, kDownloadMode), Page(113, kStart),       Page(114, kUpgrading),
    Page(115, kFinish),       Page(116, kComplete),    Page(117, kOneText),
    Page(118, kOneText),      Page(119, kOneText),     Page(120, kNotPerformed),
    Page(121, kOneText),
};

}  // namespace

const DialogTemplate* FindDialogTemplate(std::int32_t nID) {
    for (const DialogTemplate& dialog : kTemplates)
        if (dialog.nID == nID) return &dialog;
    return nullptr;
}
