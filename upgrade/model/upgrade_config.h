// The configuration of one upgrade, read from common.txt in the images folder: model and
// version names, which optional pages appear, the connection-check message, caution notes,
// picture lists, the data file and the support contacts. One file carries both languages
// in sections; only the section of the current language is read.
//
// Texts are byte strings in the Japanese Windows code page (CP932), exactly as in the file;
// a value that spans several lines holds LF bytes between them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Picture ids name the six picture lists; they are the character codes '/', '0' ... '4'
// and continue the message ids after the configured texts (35 to 46).
constexpr int FIRST_PICTURE_ID = 47;
constexpr int PICTURE_LIST_COUNT = 6;
constexpr int FIG_TEXT_COUNT = 11;

constexpr int DOWNLOAD_MODE_MANUAL = 1;
constexpr int DOWNLOAD_MODE_AUTO = 2;

// Longest piece of a line handled at once; longer lines are split into pieces of this size.
constexpr std::size_t CONFIG_LINE_PIECE = 543;

struct UpgradeConfig {
    std::string data_format;
    std::string product;
    std::string version;
    std::string transmit;
    std::int32_t host_select = 1;
    std::string year;
    std::int32_t time_end = 0;
    std::int32_t download_mode = DOWNLOAD_MODE_AUTO;
    std::string support_info_1;
    std::string support_info_2;
    std::vector<std::uint8_t> check_message;
    std::string fig_text[FIG_TEXT_COUNT];
    std::string picture_list[PICTURE_LIST_COUNT];
    std::string data_file;
    std::string download_comment;
};

// Written only while the program starts; read everywhere afterwards.
extern UpgradeConfig g_config;

struct ConfigLineParts {
    std::string key;
    std::string value;
};

// Key up to the first TAB, CR or LF; after a run of TABs the value up to the next one.
// A key or value made only of ASCII spaces and full-width spaces (81 40) becomes empty.
ConfigLineParts SplitConfigLine(std::string_view line);

// The text without the ASCII spaces (20) and full-width spaces (81 40) before and after it,
// read from the front character by character as the parser reads blanks: 81 40 is a blank
// only where a character starts, so the 81 40 of "ａ@" (82 81 40) is part of the text. A
// text made only of blanks comes back empty.
std::string_view TrimConfigBlanks(std::string_view text);

// Two characters of a "check message" value to one byte; not a validating conversion.
std::uint8_t HexPairToByte(char cHigh, char cLow);

// The key that starts a language section, and its two values.
constexpr std::string_view CONFIG_SECTION_KEY = "language";
constexpr std::string_view CONFIG_SECTION_JAPANESE = "japanese";
constexpr std::string_view CONFIG_SECTION_ENGLISH = "english";

// How a key's value is stored; continuation lines extend only TEXT and APPENDED_LINE.
enum class ConfigKeyKind { TEXT, APPENDED_LINE, NUMBER, YES_NO, MODE, HEX_BYTES };

// The kind of a key of the table, or nothing for a key the parser does not know.
std::optional<ConfigKeyKind> FindConfigKeyKind(std::string_view key);
// Every key of the table, in the order of the record ("language" is not among them).
std::vector<std::string_view> GetConfigKeyNames();

// The conversions of the NUMBER, YES_NO and MODE values; a MODE word that is neither
// "manual" nor "auto" gives nothing, and the field keeps its value.
std::int32_t ParseConfigNumber(std::string_view text);
std::int32_t ParseConfigYesNo(std::string_view text);
std::optional<std::int32_t> ParseConfigMode(std::string_view text);

// How the parser took one piece of a line of common.txt.
enum class ConfigLineUse {
    IGNORED,               // starts with a 00 byte, or key and value are both blank
    SECTION_ON,            // a "language" line of the language being read
    SECTION_OFF,           // any other "language" line
    OUTSIDE_SECTION,       // a key or continuation line while reading is off
    KEY_STORED,            // a key of the table; its value is stored
    KEY_UNKNOWN,           // a key not in the table; its value and continuation lines are dropped
    CONTINUED,             // a continuation line appended to the current text value
    CONTINUATION_DROPPED,  // a continuation line with no text value to continue
};

struct ConfigLine {
    int nLine = 0;   // line of the file, from 1
    int nPiece = 0;  // 0 for a line's first piece, n for the piece after n pieces of CONFIG_LINE_PIECE bytes
    ConfigLineParts parts;
    ConfigLineUse use = ConfigLineUse::IGNORED;
    std::string previousKey;  // the key of the last key line before this one, empty at the start
};

// Sees every piece as ReadConfig takes it, so that a checking tool explains the file exactly
// as the parser reads it.
using ConfigLineObserver = std::function<void(const ConfigLine&)>;

// Reads the text of common.txt into config, taking only the sections of nLanguage (0 Japanese,
// 1 English). Never fails: whatever is not understood is skipped. Start-up reads into
// g_config; a check reads each language into a record of its own.
void ReadConfig(std::string_view text, int nLanguage, UpgradeConfig& config,
                const ConfigLineObserver& onLine = nullptr);

// The accessors read the process-wide record unless they are handed another one.

// Seconds to wait after the transmission; a negative configured value waits not at all.
std::int32_t GetEndWaitSeconds(const UpgradeConfig& config = g_config);
std::int32_t HasHostSelect(const UpgradeConfig& config = g_config);
std::int32_t GetDownloadMode(const UpgradeConfig& config = g_config);
std::string GetDataFileName(const UpgradeConfig& config = g_config);

// Picture lists by picture id (47 to 52); any other id names an empty list.
std::string GetPictureList(int nPictureID);
// The key of common.txt that fills the list, such as "connect bmp"; empty for any other id.
std::string_view GetPictureListKey(int nPictureID);
int CountPictures(int nPictureID, const UpgradeConfig& config = g_config);
// Entry n (0 to CountPictures - 1) of the list; an empty text past its end.
std::string GetPictureName(int nPictureID, int n, const UpgradeConfig& config = g_config);
