// Parser of common.txt and the accessors of the configuration record.
#include "model/upgrade_config.h"

#include <algorithm>
#include <array>
#include <limits>

#include "model/cp932.h"

UpgradeConfig g_config;

namespace {

using KeyKind = ConfigKeyKind;

using TextField = std::string* (*)(UpgradeConfig&);
using NumberField = std::int32_t* (*)(UpgradeConfig&);

struct ConfigKey {
    std::string_view name;
    KeyKind kind;
    TextField text = nullptr;      // TEXT and APPENDED_LINE
    NumberField number = nullptr;  // NUMBER, YES_NO and MODE
};

template <int N>
std::string* FigText(UpgradeConfig& c) { return &c.fig_text[N]; }
template <int N>
std::string* PictureList(UpgradeConfig& c) { return &c.picture_list[N]; }

// Keys are compared byte for byte: case and inner spaces count.
const std::array<ConfigKey, 31> kConfigKeys = {{
    {"data", KeyKind::TEXT, [](UpgradeConfig& c) { return &c.data_format; }},
    {"product", KeyKind::TEXT, [](UpgradeConfig& c) { return &c.product; }},
    {"version", KeyKind::TEXT, [](UpgradeConfig& c) { return &c.version; }},
    {"transmit", KeyKind::TEXT, [](UpgradeConfig& c) { return &c.transmit; }},
    {"host select", KeyKind::YES_NO, nullptr, [](UpgradeConfig& c) { return &c.host_select; }},
    {"year", KeyKind::TEXT, [](UpgradeConfig& c) { return &c.year; }},
    {"time(end)", KeyKind::NUMBER, nullptr, [](UpgradeConfig& c) { return &c.time_end; }},
    {"download mode", KeyKind::MODE, nullptr, [](UpgradeConfig& c) { return &c.download_mode; }},
    {"support information(1)", KeyKind::TEXT, [](UpgradeConfig& c) { return &c.support_info_1; }},
    {"support information(2)", KeyKind::TEXT, [](UpgradeConfig& c) { return &c.support_info_2; }},
    {"check message", KeyKind::HEX_BYTES},
    {"fig1", KeyKind::TEXT, FigText<0>},
    {"fig2", KeyKind::TEXT, FigText<1>},
    {"fig3", KeyKind::TEXT, FigText<2>},
    {"fig4", KeyKind::TEXT, FigText<3>},
    {"fig5", KeyKind::TEXT, FigText<4>},
    {"fig6", KeyKind::TEXT, FigText<5>},
    {"fig7", KeyKind::TEXT, FigText<6>},
    {"fig8", KeyKind::TEXT, FigText<7>},
    {"fig9", KeyKind::TEXT, FigText<8>},
    {"fig10", KeyKind::TEXT, FigText<9>},
    {"fig11", KeyKind::TEXT, FigText<10>},
    {"connect bmp", KeyKind::TEXT, PictureList<0>},
    {"host select bmp", KeyKind::TEXT, PictureList<1>},
    {"connection check bmp", KeyKind::TEXT, PictureList<2>},
    {"download (1)bmp", KeyKind::TEXT, PictureList<3>},
    {"download (2)bmp", KeyKind::TEXT, PictureList<4>},
    {"check sum bmp", KeyKind::TEXT, PictureList<5>},
    {"data file", KeyKind::TEXT, [](UpgradeConfig& c) { return &c.data_file; }},
    {"download comment(1)", KeyKind::TEXT, [](UpgradeConfig& c) { return &c.download_comment; }},
    {"download comment(2)", KeyKind::APPENDED_LINE,
     [](UpgradeConfig& c) { return &c.download_comment; }},
}};

const ConfigKey* FindConfigKey(std::string_view key) {
    for (const ConfigKey& entry : kConfigKeys) {
        if (entry.name == key) return &entry;
    }
    return nullptr;
}

bool IsSeparator(char c) { return c == '\t' || c == '\r' || c == '\n'; }

// A pair every three positions; the one character between two pairs is skipped unseen.
std::vector<std::uint8_t> ParseHexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
        bytes.push_back(HexPairToByte(text[i], text[i + 1]));
    }
    return bytes;
}

void StoreKeyLine(UpgradeConfig& config, const ConfigKey& key, const std::string& value) {
    switch (key.kind) {
    case KeyKind::TEXT:
        *key.text(config) = value;
        break;
    case KeyKind::APPENDED_LINE:
        *key.text(config) += '\n';
        *key.text(config) += value;
        break;
    case KeyKind::NUMBER:
        *key.number(config) = ParseConfigNumber(value);
        break;
    case KeyKind::YES_NO:
        *key.number(config) = ParseConfigYesNo(value);
        break;
    case KeyKind::MODE:
        if (const std::optional<std::int32_t> mode = ParseConfigMode(value)) *key.number(config) = *mode;
        break;
    case KeyKind::HEX_BYTES:
        config.check_message = ParseHexBytes(value);
        break;
    }
}

// Takes the next piece of a line off the front of rest as a text-mode read gives it: CR LF
// comes back as LF, and a piece ends after its LF or when it holds CONFIG_LINE_PIECE bytes.
// False at the end.
bool ReadLinePiece(std::string_view& rest, std::string& piece) {
    piece.clear();
    while (piece.size() < CONFIG_LINE_PIECE && !rest.empty()) {
        char c = rest.front();
        rest.remove_prefix(1);
        if (c == '\r' && rest.starts_with('\n')) {
            c = '\n';
            rest.remove_prefix(1);
        }
        piece += c;
        if (c == '\n') break;
    }
    return !piece.empty();
}

// A text line ends at a 00 byte; a piece that starts with one is skipped whole.
std::string_view UpToNul(const std::string& piece) {
    std::string_view line = piece;
    return line.substr(0, line.find('\0'));
}

int PictureIndex(int nPictureID) {
    int index = nPictureID - FIRST_PICTURE_ID;
    return (index >= 0 && index < PICTURE_LIST_COUNT) ? index : -1;
}

// Cuts the first entry off the front of a picture list: after the first LF, or all of it.
std::string_view CutFirstEntry(std::string_view list) {
    std::size_t lf = list.find('\n');
    return lf == std::string_view::npos ? std::string_view() : list.substr(lf + 1);
}

// Splits one line, stores what it sets into config and says how it was taken. The section
// switch and the key that continuation lines extend carry over from line to line.
ConfigLineUse TakeConfigLine(std::string_view line, int nLanguage, UpgradeConfig& config, bool& bReading,
                             const ConfigKey*& pCurrentKey, ConfigLineParts& parts) {
    if (line.empty()) return ConfigLineUse::IGNORED;
    parts = SplitConfigLine(line);
    if (!parts.key.empty()) {
        pCurrentKey = nullptr;
        if (parts.key == CONFIG_SECTION_KEY) {
            bReading = (parts.value == CONFIG_SECTION_JAPANESE && nLanguage == 0) ||
                       (parts.value == CONFIG_SECTION_ENGLISH && nLanguage == 1);
            return bReading ? ConfigLineUse::SECTION_ON : ConfigLineUse::SECTION_OFF;
        }
        if (!bReading) return ConfigLineUse::OUTSIDE_SECTION;
        pCurrentKey = FindConfigKey(parts.key);
        if (!pCurrentKey) return ConfigLineUse::KEY_UNKNOWN;
        StoreKeyLine(config, *pCurrentKey, parts.value);
        return ConfigLineUse::KEY_STORED;
    }
    if (parts.value.empty()) return ConfigLineUse::IGNORED;
    if (!bReading) return ConfigLineUse::OUTSIDE_SECTION;
    // Continuation lines extend only text values; the other kinds drop them.
    if (!pCurrentKey || (pCurrentKey->kind != KeyKind::TEXT && pCurrentKey->kind != KeyKind::APPENDED_LINE))
        return ConfigLineUse::CONTINUATION_DROPPED;
    std::string& field = *pCurrentKey->text(config);
    field += '\n';
    field += parts.value;
    return ConfigLineUse::CONTINUED;
}

}  // namespace

std::optional<ConfigKeyKind> FindConfigKeyKind(std::string_view key) {
    const ConfigKey* pKey = FindConfigKey(key);
    return pKey ? std::optional(pKey->kind) : std::nullopt;
}

std::vector<std::string_view> GetConfigKeyNames() {
    std::vector<std::string_view> names;
    for (const ConfigKey& entry : kConfigKeys) names.push_back(entry.name);
    return names;
}

// Decimal conversion as the C library's atoi reads it, kept inside 32 bits: white space,
// an optional sign, digits up to the first non-digit. No digits give 0.
std::int32_t ParseConfigNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        bNegative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;
    }
    if (bNegative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value < kLimit ? value : kLimit - 1);
}


// "exist" or "あり" (CP932 82 A0 82 E8) mean the instrument has the switch.
std::int32_t ParseConfigYesNo(std::string_view text) {
    return (text == "exist" || text == "\x82\xa0\x82\xe8") ? 1 : 0;
}

std::optional<std::int32_t> ParseConfigMode(std::string_view text) {
    if (text == "manual") return DOWNLOAD_MODE_MANUAL;
    if (text == "auto") return DOWNLOAD_MODE_AUTO;
    return std::nullopt;
}

ConfigLineParts SplitConfigLine(std::string_view line) {
    ConfigLineParts parts;
    std::size_t keyEnd = 0;
    while (keyEnd < line.size() && !IsSeparator(line[keyEnd])) ++keyEnd;
    parts.key.assign(line.substr(0, keyEnd));
    if (keyEnd < line.size()) {
        std::size_t valueStart = keyEnd + 1;
        while (valueStart < line.size() && line[valueStart] == '\t') ++valueStart;
        std::size_t valueEnd = valueStart;
        while (valueEnd < line.size() && !IsSeparator(line[valueEnd])) ++valueEnd;
        parts.value.assign(line.substr(valueStart, valueEnd - valueStart));
    }
    if (TrimConfigBlanks(parts.key).empty()) parts.key.clear();
    if (TrimConfigBlanks(parts.value).empty()) parts.value.clear();
    return parts;
}

std::string_view TrimConfigBlanks(std::string_view text) {
    std::size_t nStart = text.size();  // of the first character that is no blank
    std::size_t nEnd = 0;              // after the last one
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool bFullWidthSpace = byte == 0x81 && i + 1 < text.size() && text[i + 1] == 0x40;
        const std::size_t nLength = byte == ' ' ? 1 : bFullWidthSpace || IsCp932LeadByte(byte) ? 2 : 1;
        const std::size_t nNext = std::min(i + nLength, text.size());
        if (byte != ' ' && !bFullWidthSpace) {
            nStart = std::min(nStart, i);
            nEnd = nNext;
        }
        i = nNext;
    }
    return nStart < nEnd ? text.substr(nStart, nEnd - nStart) : std::string_view();
}

std::uint8_t HexPairToByte(char cHigh, char cLow) {
    auto digit = [](char c) {
        auto code = static_cast<unsigned char>(c);
        return code >= 0x41 ? code - 0x37 : code - 0x30;
    };
    return static_cast<std::uint8_t>(16 * digit(cHigh) + digit(cLow));
}

void ReadConfig(std::string_view text, int nLanguage, UpgradeConfig& config, const ConfigLineObserver& onLine) {
    bool bReading = false;
    const ConfigKey* pCurrentKey = nullptr;
    std::string piece;
    ConfigLine seen;
    seen.nLine = 1;
    while (ReadLinePiece(text, piece)) {
        seen.parts = ConfigLineParts{};
        seen.use = TakeConfigLine(UpToNul(piece), nLanguage, config, bReading, pCurrentKey, seen.parts);
        if (onLine) onLine(seen);
        if (!seen.parts.key.empty()) seen.previousKey = seen.parts.key;
        if (piece.back() == '\n') {
            ++seen.nLine;
            seen.nPiece = 0;
        } else {
            ++seen.nPiece;
        }
    }
}

std::int32_t GetEndWaitSeconds(const UpgradeConfig& config) { return config.time_end > 0 ? config.time_end : 0; }

std::int32_t HasHostSelect(const UpgradeConfig& config) { return config.host_select; }

std::int32_t GetDownloadMode(const UpgradeConfig& config) { return config.download_mode; }

std::string GetDataFileName(const UpgradeConfig& config) { return config.data_file; }

std::string GetPictureList(int nPictureID) {
    int index = PictureIndex(nPictureID);
    return index < 0 ? std::string() : g_config.picture_list[index];
}

std::string_view GetPictureListKey(int nPictureID) {
    static constexpr TextField kLists[PICTURE_LIST_COUNT] = {PictureList<0>, PictureList<1>, PictureList<2>,
                                                             PictureList<3>, PictureList<4>, PictureList<5>};
    const int index = PictureIndex(nPictureID);
    if (index < 0) return {};
    for (const ConfigKey& entry : kConfigKeys) {
        if (entry.text == kLists[index]) return entry.name;
    }
    return {};
}

int CountPictures(int nPictureID, const UpgradeConfig& config) {
    int index = PictureIndex(nPictureID);
    if (index < 0) return 0;
    int count = 0;
    for (std::string_view rest = config.picture_list[index]; !rest.empty();
         rest = CutFirstEntry(rest)) {
        ++count;
    }
    return count;
}

std::string GetPictureName(int nPictureID, int n, const UpgradeConfig& config) {
    int index = PictureIndex(nPictureID);
    if (index < 0) return std::string();
    std::string_view rest = config.picture_list[index];
    for (int i = 0; i < n && !rest.empty(); ++i) rest = CutFirstEntry(rest);
    return std::string(rest.substr(0, rest.find('\n')));
}
