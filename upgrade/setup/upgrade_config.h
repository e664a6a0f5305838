// The configuration of one upgrade, read from common.txt in the images folder: model and
// version names, which optional pages appear, the connection-check message, caution notes,
// picture lists, the data file and the support contacts. One file carries both languages
// in sections; only the section of the current language is read.
//
// Texts are byte strings in the Japanese Windows code page (CP932), exactly as in the file;
// a value that spans several lines holds LF bytes between them.
#pragma once

#include <cstdint>
#include <cstdio>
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

// Two characters of a "check message" value to one byte; not a validating conversion.
std::uint8_t HexPairToByte(char cHigh, char cLow);

// Reads the open file to its end (or a read error) into g_config, taking only the sections
// of nLanguage (0 Japanese, 1 English). Never fails: whatever is not understood is skipped.
void LoadConfig(std::FILE* pFile, int nLanguage);

// Seconds to wait after the transmission; a negative configured value waits not at all.
std::int32_t GetEndWaitSeconds();
std::int32_t HasHostSelect();
std::int32_t GetDownloadMode();
std::string GetDataFileName();

// Picture lists by picture id (47 to 52); any other id names an empty list.
std::string GetPictureList(int nPictureID);
int CountPictures(int nPictureID);
// Entry n (0 to CountPictures - 1) of the list; an empty text past its end.
std::string GetPictureName(int nPictureID, int n);
