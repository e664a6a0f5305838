#include "check/config_check.h"

#include "model/cp932.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"
#include "transmit/check_message.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr const char* CONFIG_FILE = "common.txt";

// In quotes, as UTF-8; a text too long for a line of the report is cut with "...".
std::string Quoted(const std::string& cp932) {
    constexpr std::size_t kLongest = 60;
    std::string text = Cp932ToUtf8(cp932);
    if (text.size() > kLongest) {
        std::size_t nCut = kLongest;
        while (nCut > 0 && (static_cast<unsigned char>(text[nCut]) & 0xC0) == 0x80) --nCut;  // not inside a character
        text.resize(nCut);
        text += "...";
    }
    std::string quoted(1, '"');
    quoted += text;
    quoted += '"';
    return quoted;
}

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Where the first character beyond ASCII stands when the whole text is well-formed UTF-8;
// npos when the text is not UTF-8 or is plain ASCII.
std::size_t FindFirstUtf8Character(std::string_view text) {
    std::size_t nFirst = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t nLength = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (nLength == 0 || i + nLength > text.size()) return std::string_view::npos;
        for (std::size_t k = 1; k < nLength; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::string_view::npos;
        if (nLength > 1 && nFirst == std::string_view::npos) nFirst = i;
        i += nLength;
    }
    return nFirst;
}

// An end wait of more than an hour keeps the user in front of a page that offers no answer.
constexpr std::int32_t MAX_SENSIBLE_END_SECONDS = 3600;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ToLowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), LowerAscii);
    return text;
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

const char* KindName(ConfigKeyKind kind) {
    switch (kind) {
        case ConfigKeyKind::NUMBER: return "a number";
        case ConfigKeyKind::YES_NO: return "a yes/no switch";
        case ConfigKeyKind::MODE: return "a mode word";
        case ConfigKeyKind::HEX_BYTES: return "hexadecimal bytes";
        case ConfigKeyKind::TEXT:
        case ConfigKeyKind::APPENDED_LINE: break;
    }
    return "a text";
}

// Written as an optional sign and decimal digits, with blanks around at most, and small
// enough for 32 bits: then it reads as it looks.
bool LooksLikeItsNumber(const std::string& value) {
    std::string digits(TrimConfigBlanks(value));
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.erase(0, 1);
    return !digits.empty() && digits.size() <= 9 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Values a maker writes to say "yes" that the switch nevertheless reads as no: the yes words
// in another case or with blanks around them, and the usual words for yes.
bool LooksLikeYes(const std::string& value) {
    const std::string word = ToLowerAscii(std::string(TrimConfigBlanks(value)));
    static const char* const kYesWords[] = {
        "yes", "on", "true", "1",
        "\x82\xa0\x82\xe9",  // ある
        "\x97\x4c\x82\xe8",  // 有り
        "\x97\x4c",          // 有
    };
    return ParseConfigYesNo(word) == 1 ||
           std::any_of(std::begin(kYesWords), std::end(kYesWords), [&](const char* yes) { return word == yes; });
}

const char* ModeName(std::int32_t nMode) {
    return nMode == DOWNLOAD_MODE_MANUAL ? "manual" : nMode == DOWNLOAD_MODE_AUTO ? "auto" : "unset";
}

// Follows ReadConfig line by line and notes what does not read as written.
class CConfigLineChecker {
public:
    CConfigLineChecker(ConfigPass& pass, bool bUtf8, CFindings& findings)
        : m_pass(pass), m_bCheckCharacters(!bUtf8), m_findings(findings) {}

    void Take(const ConfigLine& line) {
        if (line.nPiece > 0) CheckPiece(line);
        if (line.use == ConfigLineUse::KEY_STORED) CheckCharacters(line, "the value of " + Quoted(line.parts.key));
        if (line.use == ConfigLineUse::CONTINUED)
            CheckCharacters(line, "the continuation line of " + Quoted(line.previousKey));
        switch (line.use) {
            case ConfigLineUse::SECTION_ON:
                m_bSectionSeen = true;
                if (m_pass.nSectionLine == 0) m_pass.nSectionLine = line.nLine;
                break;
            case ConfigLineUse::SECTION_OFF:
                m_bSectionSeen = true;
                if (line.parts.value != CONFIG_SECTION_ENGLISH && line.parts.value != CONFIG_SECTION_JAPANESE)
                    Warn(line, "the language " + Quoted(line.parts.value) +
                                   " is neither english nor japanese: the lines up to the next \"language\" line are "
                                   "never read");
                break;
            case ConfigLineUse::OUTSIDE_SECTION:
                CheckOutsideLine(line);
                break;
            case ConfigLineUse::KEY_UNKNOWN:
                CheckUnknownKey(line);
                break;
            case ConfigLineUse::KEY_STORED:
                CheckStoredKey(line);
                break;
            case ConfigLineUse::CONTINUATION_DROPPED:
                CheckDroppedContinuation(line);
                break;
            case ConfigLineUse::IGNORED:
            case ConfigLineUse::CONTINUED:
                break;
        }
    }

private:
    void Warn(const ConfigLine& line, const std::string& text) {
        m_findings.AddWarning(CONFIG_FILE, PlaceKind::LINE, static_cast<std::uint64_t>(line.nLine), text,
                              LANGUAGE_BITS_NONE);
    }

    // A line longer than a piece goes on as a line of its own: its tail becomes a key, or a
    // continuation line. Lines that no section reads are left to CheckOutsideLine.
    void CheckPiece(const ConfigLine& line) {
        if (line.use == ConfigLineUse::IGNORED || line.use == ConfigLineUse::OUTSIDE_SECTION) return;
        const std::string start = std::to_string(line.nPiece * CONFIG_LINE_PIECE + 1);
        std::string what = line.parts.key.empty() ? "a continuation line " + Quoted(line.parts.value)
                                                  : "a line of its own with the key " + Quoted(line.parts.key);
        Warn(line, "the line is longer than " + std::to_string(CONFIG_LINE_PIECE) +
                       " bytes: the parser cuts it there, and from byte " + start + " on it is read as " + what);
    }

    // A value that the wizard shows or opens, in bytes that are no CP932 characters.
    void CheckCharacters(const ConfigLine& line, const std::string& what) {
        if (!m_bCheckCharacters) return;
        const std::optional<std::size_t> nAt = FindNonCp932Byte(line.parts.value);
        if (!nAt) return;
        Warn(line, "byte " + std::to_string(*nAt + 1) + " of " + what + " (" + Hex2(line.parts.value[*nAt]) +
                       ") forms no character of the Japanese Windows code page (CP932): it shows as a replacement "
                       "mark and takes the character after it along");
    }

    void CheckOutsideLine(const ConfigLine& line) {
        if (line.nLine == 1 && line.nPiece == 0 && line.parts.key.starts_with(UTF8_BYTE_ORDER_MARK)) {
            const bool bLanguage = line.parts.key.substr(UTF8_BYTE_ORDER_MARK.size()) == CONFIG_SECTION_KEY;
            Warn(line, std::string("the file starts with a UTF-8 byte-order mark (EF BB BF), which the parser reads "
                                   "as part of line 1") +
                           (bLanguage ? ": its \"language\" starts no section" : ""));
            return;
        }
        if (!line.parts.key.empty() && line.parts.key != CONFIG_SECTION_KEY &&
            ToLowerAscii(std::string(TrimConfigBlanks(line.parts.key))) == CONFIG_SECTION_KEY) {
            Warn(line, "the key " + Quoted(line.parts.key) +
                           " is not \"language\" (keys are compared exactly), so it starts no section");
        } else if (!m_bSectionSeen && line.nPiece == 0) {
            Warn(line, "the line comes before the first \"language\" line and is never read");
        }
    }

    void CheckUnknownKey(const ConfigLine& line) {
        if (line.nPiece > 0) return;  // the tail of a cut line: CheckPiece names it
        std::string text = "unknown key " + Quoted(line.parts.key);
        const std::string nearest = FindNearestConfigKey(line.parts.key);
        if (!nearest.empty()) text += " (did you mean \"" + nearest + "\"?)";
        Warn(line, text + ": its value and continuation lines are not read");
    }

    void CheckStoredKey(const ConfigLine& line) {
        const std::string& key = line.parts.key;
        const std::string& value = line.parts.value;
        const ConfigKeyKind kind = *FindConfigKeyKind(key);
        if (const auto it = m_pass.keys.find(key); it == m_pass.keys.end()) {
            m_pass.keys.emplace(key, line.nLine);
        } else if (kind != ConfigKeyKind::APPENDED_LINE) {
            Warn(line, "the key " + Quoted(key) + " is set again (first on line " + std::to_string(it->second) +
                           "): this value replaces the earlier one");
        }
        switch (kind) {
            case ConfigKeyKind::NUMBER:
                CheckEndTime(line, key, value);
                break;
            case ConfigKeyKind::YES_NO:
                if (ParseConfigYesNo(value) == 0 && LooksLikeYes(value))
                    Warn(line, "the value " + Quoted(value) + " of " + Quoted(key) +
                                   " reads as no: only \"exist\" and \"" + Cp932ToUtf8("\x82\xa0\x82\xe8") +
                                   "\" say yes");
                break;
            case ConfigKeyKind::MODE:
                if (!ParseConfigMode(value))
                    Warn(line, "the value " + Quoted(value) + " of " + Quoted(key) +
                                   " is neither \"manual\" nor \"auto\": the download mode stays " +
                                   ModeName(m_pass.config.download_mode));
                break;
            case ConfigKeyKind::HEX_BYTES:
                m_pass.nCheckMessageLine = line.nLine;
                m_pass.checkMessageText = value;
                break;
            case ConfigKeyKind::TEXT:
            case ConfigKeyKind::APPENDED_LINE:
                break;
        }
    }

    // "time(end)", the one number: what it reads as, and an end wait no one sits through.
    void CheckEndTime(const ConfigLine& line, const std::string& key, const std::string& value) {
        const std::int32_t nSeconds = ParseConfigNumber(value);
        if (nSeconds > MAX_SENSIBLE_END_SECONDS)
            Warn(line, "the end time " + Quoted(value) + " reads as " + std::to_string(nSeconds) +
                           " s: page 9 waits " + FormatLongDuration(static_cast<std::uint64_t>(nSeconds)) +
                           " after the transfer before the wizard goes on");
        else if (!LooksLikeItsNumber(value))
            Warn(line, "the value " + Quoted(value) + " of " + Quoted(key) + " reads as the number " +
                           std::to_string(nSeconds));
        else if (nSeconds < 0)
            Warn(line, "the end time " + Quoted(value) + " is negative: the wizard does not wait at all");
    }

    void CheckDroppedContinuation(const ConfigLine& line) {
        std::string why;
        if (line.previousKey == CONFIG_SECTION_KEY) {
            why = "it follows the section's \"language\" line";
        } else if (const std::optional<ConfigKeyKind> kind = FindConfigKeyKind(line.previousKey)) {
            why = "it follows " + Quoted(line.previousKey) + ", whose value (" + KindName(*kind) +
                  ") takes no continuation lines";
        } else {
            why = "it follows the unknown key " + Quoted(line.previousKey);
        }
        Warn(line, "the continuation line " + Quoted(line.parts.value) + " has nothing to continue and is dropped: " +
                       why);
    }

    ConfigPass& m_pass;
    bool m_bCheckCharacters;
    CFindings& m_findings;
    bool m_bSectionSeen = false;
};

// The bytes the check message's characters stand for when read as ordinary hexadecimal,
// small letters included; nothing for a pair that is no hexadecimal number at all.
std::optional<std::uint8_t> MeantByte(char cHigh, char cLow) {
    auto digit = [](char c) -> int {
        c = LowerAscii(c);
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (digit(cHigh) < 0 || digit(cLow) < 0) return std::nullopt;
    return static_cast<std::uint8_t>(digit(cHigh) * 16 + digit(cLow));
}

bool IsHexDigit(char c) { return MeantByte('0', c).has_value(); }

std::string ByteList(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) text += (text.empty() ? "" : " ") + Hex2(byte);
    return text.empty() ? "no bytes" : text;
}

// Why bytes are no complete System Exclusive message (IsCompleteSysEx), rule by rule.
std::string DescribeRefusedMessage(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> reasons;
    if (bytes.size() <= 2) reasons.push_back("it needs at least 3 bytes");
    if (bytes.empty() || bytes.front() != 0xF0) reasons.push_back("it must start with F0");
    if (bytes.empty() || bytes.back() != 0xF7) reasons.push_back("it must end with F7");
    for (std::size_t i = 1; i + 1 < bytes.size(); ++i) {
        if (bytes[i] >= 0x80) {
            reasons.push_back("byte " + std::to_string(i + 1) + " (" + Hex2(bytes[i]) +
                              ") is 80 or more, which only F0 and F7 may be");
            break;
        }
    }
    std::string text;
    for (const std::string& reason : reasons) text += (text.empty() ? "" : "; ") + reason;
    return text;
}

}  // namespace

const char* SectionName(int nLanguage) { return nLanguage == LANGUAGE_ENGLISH ? "english" : "japanese"; }

std::string FindNearestConfigKey(const std::string& key) {
    std::vector<std::string_view> candidates = GetConfigKeyNames();
    candidates.push_back(CONFIG_SECTION_KEY);
    const std::string lowered = ToLowerAscii(std::string(TrimConfigBlanks(key)));
    std::string best;
    std::size_t nBest = SIZE_MAX;
    for (std::string_view candidate : candidates) {
        const std::size_t nDistance = EditDistance(lowered, std::string(candidate));
        if (nDistance < nBest) {
            nBest = nDistance;
            best = candidate;
        }
    }
    // A letter or two wrong, missing or swapped in a short key; up to three in a long one.
    const std::size_t nAllowed = best.size() >= 12 ? 3 : 2;
    return nBest <= nAllowed ? best : std::string();
}

bool CheckConfigIsUtf8(std::string_view text, CFindings& findings) {
    std::string_view rest = text;
    if (rest.starts_with(UTF8_BYTE_ORDER_MARK)) rest.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
    const std::size_t nFirst = FindFirstUtf8Character(rest);
    if (nFirst == std::string_view::npos) return false;
    const auto nLine = static_cast<std::uint64_t>(1 + std::count(rest.begin(), rest.begin() + nFirst, '\n'));
    findings.AddWarning(CONFIG_FILE, PlaceKind::LINE, nLine,
                        "the file reads as UTF-8, not in the Japanese Windows code page (CP932) that the wizard reads: "
                        "its texts other than ASCII show garbled",
                        LANGUAGE_BITS_NONE);
    return true;
}

ConfigPass CheckConfigPass(CImagesFolderLoader& loader, int nLanguage, bool bUtf8, CFindings& findings) {
    ConfigPass pass;
    pass.nLanguage = nLanguage;
    CConfigLineChecker checker(pass, bUtf8, findings);
    loader.ReadConfigFile(nLanguage, pass.config, [&checker](const ConfigLine& line) { checker.Take(line); });
    return pass;
}

void CheckSectionsAgree(const ConfigPass& japanese, const ConfigPass& english, CFindings& findings) {
    for (const ConfigPass* pPass : {&english, &japanese}) {
        if (pPass->nSectionLine == 0)
            findings.AddError(CONFIG_FILE, PlaceKind::NONE, 0,
                              std::string("no \"language\" line starts a ") + SectionName(pPass->nLanguage) +
                                  " section: the wizard in that language shows no names and finds no data file",
                              LANGUAGE_BITS_NONE);
    }
    if (japanese.nSectionLine == 0 || english.nSectionLine == 0) return;
    for (const auto& [pPass, pOther] : {std::pair{&english, &japanese}, std::pair{&japanese, &english}}) {
        for (const auto& [key, nLine] : pPass->keys) {
            if (!pOther->keys.contains(key))
                findings.AddWarning(CONFIG_FILE, PlaceKind::LINE, static_cast<std::uint64_t>(nLine),
                                    "the key " + Quoted(key) + " is set in the " + SectionName(pPass->nLanguage) +
                                        " section but not in the " + SectionName(pOther->nLanguage) + " one",
                                    LANGUAGE_BITS_NONE);
        }
    }
}

void CheckCheckMessage(const ConfigPass& pass, CFindings& findings) {
    if (pass.nSectionLine == 0) return;  // the missing section says it all
    if (pass.nCheckMessageLine == 0) {
        findings.AddError(CONFIG_FILE, PlaceKind::NONE, 0,
                          std::string("the ") + SectionName(pass.nLanguage) +
                              " section sets no \"check message\": the connection check sends nothing",
                          LANGUAGE_BITS_NONE);
        return;
    }
    const std::string& text = pass.checkMessageText;
    auto error = [&](const std::string& what) {
        findings.AddError(CONFIG_FILE, PlaceKind::LINE, static_cast<std::uint64_t>(pass.nCheckMessageLine), what,
                          LANGUAGE_BITS_NONE);
    };
    // A pair every three columns, as the parser reads them; the column between is skipped.
    std::size_t i = 0;
    for (; i + 1 < text.size(); i += 3) {
        const std::string pair = text.substr(i, 2);
        const std::uint8_t read = HexPairToByte(text[i], text[i + 1]);
        const std::optional<std::uint8_t> meant = MeantByte(text[i], text[i + 1]);
        const std::string column = std::to_string(i + 1);
        if (!meant) {
            error("check message: \"" + Cp932ToUtf8(pair) + "\" at column " + column +
                  " is no hexadecimal number; it is read as the byte " + Hex2(read));
        } else if (*meant != read) {
            error("check message: \"" + pair + "\" at column " + column + " is read as the byte " + Hex2(read) +
                  ", not " + Hex2(*meant) + ": only capital letters A to F are hexadecimal digits here");
        }
        if (i + 3 + 1 < text.size() && IsHexDigit(text[i + 2]))
            error("check message: the digit '" + std::string(1, text[i + 2]) + "' at column " +
                  std::to_string(i + 3) +
                  " is skipped: a pair is read at every third column, so the bytes need one separator between "
                  "them");
    }
    if (const std::string rest(TrimConfigBlanks(i < text.size() ? std::string_view(text).substr(i) : std::string_view())); !rest.empty())
        error("check message: \"" + Cp932ToUtf8(rest) + "\" at the end is no whole pair and is not sent");

    const std::vector<std::uint8_t>& message = pass.config.check_message;
    if (!IsCompleteSysEx(message))
        error("the check message (" + ByteList(message) +
              ") is no complete System Exclusive message and is never sent: " + DescribeRefusedMessage(message));
}
