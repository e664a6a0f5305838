// The findings of upgrade --check: what is wrong with an images folder, in which file and
// where, and whether it stops the wizard or the transfer (an error) or only probably does not
// do what its maker meant (a warning). The same finding made in both languages is kept once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Severity { ERROR, WARNING };

// Which language sections a finding comes from: bit 1 << language (Japanese 0, English 1).
constexpr unsigned LANGUAGE_BITS_NONE = 0;
constexpr unsigned LanguageBit(int nLanguage) { return 1u << nLanguage; }
constexpr unsigned LANGUAGE_BITS_BOTH = LanguageBit(0) | LanguageBit(1);

// Where in its file a finding is: a line of common.txt or a byte of a data file.
enum class PlaceKind { NONE, LINE, BYTE };

struct Finding {
    Severity severity = Severity::ERROR;
    std::string file;  // as common.txt names it, UTF-8
    PlaceKind placeKind = PlaceKind::NONE;
    std::uint64_t nPlace = 0;  // line from 1, or byte from 0
    std::string text;          // what is wrong, UTF-8
    unsigned languages = LANGUAGE_BITS_NONE;
};

class CFindings {
public:
    void AddError(const std::string& file, PlaceKind placeKind, std::uint64_t nPlace, const std::string& text,
                  unsigned languages);
    void AddWarning(const std::string& file, PlaceKind placeKind, std::uint64_t nPlace, const std::string& text,
                    unsigned languages);
    void Add(Finding finding);

    // Grouped by file in the order the files were first met, then by place.
    std::vector<Finding> Sorted() const;
    int Count(Severity severity) const;

private:
    std::vector<Finding> m_findings;
    std::vector<std::string> m_files;  // in the order first met
};

// One line: "common.txt:12: text" or "upgrade.mid: byte 418 (0x1A2): text", with the one
// language it belongs to when it is not both, as in " (english only)".
std::string FormatFinding(const Finding& finding);

// A byte as two capital hexadecimal digits: "0A".
std::string Hex2(unsigned value);

// Microseconds as seconds with three decimals: "1.280 s".
std::string Seconds(std::uint64_t nMicroseconds);

// A long wait in the unit a user takes in at once: "1.5 minutes", "6.2 hours", "10.4 days",
// "68.0 years".
std::string FormatLongDuration(std::uint64_t nSeconds);
