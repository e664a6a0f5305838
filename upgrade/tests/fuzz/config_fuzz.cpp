// Fuzzes upgrade's configuration: the input is a common.txt of any bytes, read in each
// language. Then every accessor and every catalogue text is taken in both languages, and the
// texts are converted to UTF-8 as the windows show them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "model/cp932.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"
#include "model/upgrade_data.h"

namespace {

bool IsUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// A value is cut at TAB, CR and LF and a line at 00; continuation lines join with LF only.
void CheckValue(const std::string& value) {
    Require(value.find_first_of(std::string_view("\t\r\0", 3)) == std::string::npos,
            "no TAB, CR or 00 inside a configured text");
    Require(IsUtf8(Cp932ToUtf8(value)), "a configured text converts to UTF-8");
}

void CheckPictureList(int id) {
    const std::string list = GetPictureList(id);
    const int count = CountPictures(id);
    Require(count >= 0, "picture count");
    // The entries put back together with LF give the list (a last LF adds no entry).
    std::string joined;
    for (int n = 0; n < count; ++n) {
        const std::string name = GetPictureName(id, n);
        Require(name.find('\n') == std::string::npos, "a picture name is one line");
        Require(IsUtf8(Cp932FileNameToPath(name)), "a picture name becomes a path");
        if (n > 0) joined += '\n';
        joined += name;
    }
    if (!list.empty() && list.back() == '\n') joined += '\n';
    Require(joined == list, "the entries make up the list");
    Require(GetPictureName(id, count).empty() && GetPictureName(id, count + 7).empty(),
            "no picture past the end of the list");
    if (id < FIRST_PICTURE_ID || id >= FIRST_PICTURE_ID + PICTURE_LIST_COUNT) {
        Require(list.empty() && count == 0, "ids outside 47 to 52 name no list");
    }
}

void CheckConfig() {
    const UpgradeConfig& c = g_config;
    for (const std::string* value : {&c.data_format, &c.product, &c.version, &c.transmit, &c.year,
                                     &c.support_info_1, &c.support_info_2, &c.data_file, &c.download_comment}) {
        CheckValue(*value);
    }
    for (const std::string& text : c.fig_text) CheckValue(text);
    for (const std::string& list : c.picture_list) CheckValue(list);

    Require(GetEndWaitSeconds() >= 0, "the end wait is never negative");
    Require(HasHostSelect() == 0 || HasHostSelect() == 1, "host select is yes or no");
    Require(GetDownloadMode() == DOWNLOAD_MODE_MANUAL || GetDownloadMode() == DOWNLOAD_MODE_AUTO,
            "download mode is manual or auto");
    Require(GetDataFileName() == c.data_file, "data file name");
    Require(IsUtf8(Cp932FileNameToPath(GetDataFileName())), "the data file name becomes a path");
    const std::string_view magic = ExpectedHeaderMagic();
    Require(magic == (c.data_format == "SMF" ? "MThd" : "NZem"), "the data header tag follows \"data\"");
    for (int id = FIRST_PICTURE_ID - 2; id <= FIRST_PICTURE_ID + PICTURE_LIST_COUNT + 1; ++id) CheckPictureList(id);

    for (std::int16_t language : {LANGUAGE_JAPANESE, LANGUAGE_ENGLISH}) {
        SetLanguage(language);
        const std::int32_t nLastID = LAST_MESSAGE_ID;
        for (std::int32_t id = -2; id <= nLastID + 2; ++id) {
            const std::string text = GetMessageText(id);
            Require(IsUtf8(Cp932ToUtf8(text)), "a message converts to UTF-8");
            if (id >= FIRST_FIG_TEXT_ID && id < FIRST_FIG_TEXT_ID + FIG_TEXT_COUNT) {
                Require(text == c.fig_text[id - FIRST_FIG_TEXT_ID], "ids 35 to 45 are the caution notes");
            }
            if (id == DOWNLOAD_COMMENT_ID) Require(text == c.download_comment, "id 46 is the download comment");
            // The texts that name the instrument may hold "%s" through its name alone.
            if (id == TRANSFER_FAILED_ID || id == TRANSFER_UNCONFIRMED_ID || id == TRANSFER_STOP_QUESTION_ID ||
                id == TRANSFER_STOPPED_ID) {
                Require(text.find(c.product) != std::string::npos, "the transfer texts name the product");
            } else if (id > TRANSFER_UNCONFIRMED_ID && id <= nLastID) {
                Require(!text.empty(), "the later texts are there");
                Require(text.find("%s") == std::string::npos, "the later texts fill their placeholders");
            } else if (id < 0 || id > DOWNLOAD_COMMENT_ID) {
                Require(text.empty(), "ids outside the catalogue give nothing");
            }
        }
        for (std::int32_t id = -1; id <= ERR_NO_MEMORY + 3; ++id) {
            const std::string text = GetErrorText(id, c.data_file);
            Require(IsUtf8(Cp932ToUtf8(text)), "an error text converts to UTF-8");
            if (id == ERR_FILE_NOT_FOUND || id == ERR_OPEN_FAILED) {
                Require(text.find(c.data_file) != std::string::npos, "the error names the file");
            }
        }
    }
}

void LoadFrom(const std::uint8_t* data, std::size_t size, int language) {
    g_config = UpgradeConfig{};
    ReadConfig(std::string_view(reinterpret_cast<const char*>(data), size), language, g_config);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int language : {0, 1}) {
        LoadFrom(data, size, language);
        CheckConfig();
    }
    return 0;
}
