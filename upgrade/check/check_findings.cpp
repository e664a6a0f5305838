#include "check/check_findings.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

void CFindings::AddError(const std::string& file, PlaceKind placeKind, std::uint64_t nPlace, const std::string& text,
                         unsigned languages) {
    Add({Severity::ERROR, file, placeKind, nPlace, text, languages});
}

void CFindings::AddWarning(const std::string& file, PlaceKind placeKind, std::uint64_t nPlace,
                           const std::string& text, unsigned languages) {
    Add({Severity::WARNING, file, placeKind, nPlace, text, languages});
}

void CFindings::Add(Finding finding) {
    for (Finding& known : m_findings) {
        if (std::tie(known.severity, known.file, known.placeKind, known.nPlace, known.text) ==
            std::tie(finding.severity, finding.file, finding.placeKind, finding.nPlace, finding.text)) {
            known.languages |= finding.languages;
            return;
        }
    }
    if (std::find(m_files.begin(), m_files.end(), finding.file) == m_files.end()) m_files.push_back(finding.file);
    m_findings.push_back(std::move(finding));
}

std::vector<Finding> CFindings::Sorted() const {
    std::vector<Finding> sorted = m_findings;
    auto fileRank = [this](const Finding& f) {
        return std::find(m_files.begin(), m_files.end(), f.file) - m_files.begin();
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Finding& a, const Finding& b) {
        return std::make_tuple(fileRank(a), a.placeKind != PlaceKind::NONE, a.nPlace) <
               std::make_tuple(fileRank(b), b.placeKind != PlaceKind::NONE, b.nPlace);
    });
    return sorted;
}

int CFindings::Count(Severity severity) const {
    return static_cast<int>(std::count_if(m_findings.begin(), m_findings.end(),
                                          [severity](const Finding& f) { return f.severity == severity; }));
}

std::string FormatFinding(const Finding& finding) {
    std::string line = finding.file;
    char place[64] = "";
    const auto nPlace = static_cast<unsigned long long>(finding.nPlace);
    if (finding.placeKind == PlaceKind::LINE) std::snprintf(place, sizeof place, ":%llu", nPlace);
    if (finding.placeKind == PlaceKind::BYTE) std::snprintf(place, sizeof place, ": byte %llu (0x%llX)", nPlace, nPlace);
    line += place;
    line += ": ";
    line += finding.text;
    if (finding.languages == LanguageBit(0)) line += " (japanese only)";
    if (finding.languages == LanguageBit(1)) line += " (english only)";
    return line;
}

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string Seconds(std::uint64_t nMicroseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(nMicroseconds) / 1e6);
    return text;
}

std::string FormatLongDuration(std::uint64_t nSeconds) {
    struct Unit {
        const char* name;
        double seconds;
    };
    static constexpr Unit kUnits[] = {{"years", 365.25 * 86400}, {"days", 86400}, {"hours", 3600}};
    Unit chosen{"minutes", 60};
    for (const Unit& unit : kUnits) {
        if (static_cast<double>(nSeconds) >= 2 * unit.seconds) {
            chosen = unit;
            break;
        }
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(nSeconds) / chosen.seconds, chosen.name);
    return text;
}
