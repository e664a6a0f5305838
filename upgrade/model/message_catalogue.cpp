// Catalogue texts and their placeholders. The Japanese texts are generated as CP932 bytes
// by gen_message_catalogue_ja.py, since the sources themselves are UTF-8.
#include "model/message_catalogue.h"

#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "model/cp932.h"
#include "model/upgrade_config.h"

#ifdef _WIN32
#include <windows.h>
#endif

std::int16_t g_language = LANGUAGE_ENGLISH;

namespace {

constexpr int MESSAGE_COUNT = 35;
constexpr int ERROR_COUNT = 5;
constexpr int FIRST_LATER_ID = TRANSFER_FAILED_ID;
constexpr int LATER_COUNT = LAST_MESSAGE_ID + 1 - FIRST_LATER_ID;

// The maker's notice line, ASCII so that it reads the same in both languages.
const char kNoticeLine[] = "Copyright (C) %s QUORIX Corporation. All rights reserved.";

#include "model/message_catalogue_ja.inc"

const char* const kEnglishMessages[MESSAGE_COUNT] = {
    "",
    "Upgrade for the %s V%s",
    "CAUTION : ",
    "Welcome to the upgrade program for the QUORIX %s Version %s.\nThis program will upgrade "
    "your %s to be compliant with the features of Version %s.",
    "The installation of this upgrade is the responsibility of the user.",
    "Connections",
    "Make sure that the computer is connected to the %s.",
    "Host Select",
    "Set the Host Select switch located on the back of the %s to %s.",
    "MIDI PC-2 PC-1 Mac",
    "Driver Settings",
    "Select the driver of your choice.",
    "The currently enabled driver is :",
    "Connection",
    "Would you like to check the connection to make sure that everything is correct?",
    "Connection (confirmation)",
    "Does the message shown below appear on the LCD of the %s?",
    "Go to the Download Mode",
    "Go to the Download Mode using the procedure described below.",
    "Does the message shown below appear on the LCD of the %s?",
    "Start the Upgrade",
    "Would you like to start the upgrade for the %s?",
    "Now Upgrading",
    "Finish Upgrading",
    "Does the message shown below appear on the LCD of the %s?",
    "Upgrade Complete",
    "The upgrade has completed.\nTurn off the power to the %s and turn it back on again.\n\n"
    "The upgrade was successful.",
    kNoticeLine,
    "An error occurred during the upgrade.\n\nDo you want to repeat the upgrade process?",
    "Turn off the power to the %s and turn it back on again.\n\n(Repeat the process from the "
    "Download Mode.)",
    "Do you wish to cancel the upgrade?",
    "The upgrade for the %s was not performed.\n\nFor details regarding this upgrade, please "
    "contact the %s.",
    "Upgrade services are available at a charge. For more information, \npleasecontact %s.",
    "The \"System Exclusive Message\" was not sent properly. Provided that this\nproblem is not "
    "connection or driver related, the source of the problem\ncould be either the MIDI "
    "interface or the sound card.\n\nWould you like to check the connection again?",
    "",
};

// Ids from FIRST_LATER_ID on.
const char* const kEnglishLaterMessages[LATER_COUNT] = {
    // 53 and 54 end with SEND_AGAIN_ID.
    "The upgrade data may not have reached the %s completely.\nReason: %s\n\nAnswer the next "
    "question by what the LCD of the %s shows.\nIf it shows an error, ",
    "The upgrade data was handed over, but it cannot be confirmed that the %s received all of it.\n"
    "Reason: %s\n\nAnswer the next question by what the LCD of the %s shows.\nIf it shows an error, ",
    "\n\nA transfer checked end to end goes through the MIDI output \"%s\" of the same device; "
    "choose it when you send again.",
    "there is no MIDI output",
    "the MIDI output could not be opened",
    "the MIDI output was already open",
    "the MIDI output failed while sending",
    // The MIDI outputs' reasons, from FIRST_MIDI_REASON_ID on.
    "the ALSA sequencer cannot be opened: %s",
    "the ALSA sequencer refused to set up our client",
    "the MIDI port %s is not there any more",
    "cannot connect to %s",
    "the ALSA sequencer's notices about %s overflowed, so a removal may have gone unnoticed",
    "the ALSA sequencer refused an event for %s: %s",
    "the connection to %s was removed",
    "the MIDI interface %s was unplugged or removed",
    "no JACK server answers",
    "the port %s is not there any more",
    "the JACK server refused to set up our client",
    "the JACK server refused to run our client",
    "the JACK server stopped",
    "PipeWire stopped",
    "the JACK server closed our client (it found it too slow)",
    "PipeWire closed our client (it found it too slow)",
    "the port %s was removed",
    "JACK lost a processing cycle, so some bytes may not have arrived: start the server synchronous (-S) or with "
    "real-time priority, and send again",
    "the JACK server stalled (no processing cycle for half a second), so some bytes may not have arrived",
    "PipeWire stalled (no processing cycle for half a second), so some bytes may not have arrived: send again, with "
    "a larger quantum or through the ALSA output",
    "PipeWire took the data over but cannot confirm that the receiving program got every byte (it tells no sender "
    "when a receiver misses its cycles)",
    "cannot open %s: %s",
    "%s did not finish sending before it was closed",
    "%s failed when closed: %s",
    "%s no longer answers: %s",
    "%s cannot take a block: %s",
    "%s refused a block: %s",
    "%s did not finish sending a block in time; the interface may have been unplugged",
    "%s: a MIDI message must start with a status byte",
    "%s: a MIDI message is cut short",
    "%s refused a message: %s",
    "Wine's MIDI driver took the data over but cannot confirm that the interface received every byte (it does not "
    "notice an interface unplugged during the transfer)",
    // From TRANSFER_STOP_QUESTION_ID on.
    "The upgrade data is still being sent to the %s.\nIf you close the program now, sending stops and the %s may "
    "be left with an incomplete upgrade.\n\nStop sending and close the program?",
    // Ends with SEND_AGAIN_ID.
    "Sending was stopped after %s of %s System Exclusive messages (%s of %s bytes).\nThe %s now holds an "
    "incomplete upgrade: ",
    "send the data again, starting from the Download Mode.",
};

const char* const kEnglishErrors[ERROR_COUNT] = {
    "",
    "\"%s\" file not found.",
    "Failed to open \"%s\" file.",
    "insufficient memory.",
    "",
};

// Fills each %s with the next argument, inserted as it is: nothing inside an argument is
// expanded. A placeholder without an argument is filled with nothing.
std::string FillPlaceholders(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string text;
    auto arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (arg != args.end()) text += *arg++;
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

std::string FillMessage(std::int32_t nMessageID, std::string_view format, std::int16_t nLanguage,
                        const UpgradeConfig& c) {
    // The MIDI outputs' reasons without their port and system words.
    if (nMessageID >= FIRST_MIDI_REASON_ID && nMessageID < FIRST_MIDI_REASON_ID + MIDI_REASON_COUNT)
        return FillPlaceholders(format, {});
    switch (nMessageID) {
    case 1:
        return FillPlaceholders(format, {c.product, c.version});
    case 3:
        return FillPlaceholders(format, {c.product, c.version, c.product, c.version});
    case 6:
    case 16:
    case 19:
    case 21:
    case 24:
    case 26:
    case 29:
        return FillPlaceholders(format, {c.product});
    case 8:
        return FillPlaceholders(format, {c.product, c.transmit});
    case 27:
        return FillPlaceholders(format, {c.year});
    case 31:
        return FillPlaceholders(format, {c.product, c.support_info_1});
    case TRANSFER_FAILED_ID:
    case TRANSFER_UNCONFIRMED_ID:
        return FillPlaceholders(format, {c.product, "", c.product}) + GetMessageText(SEND_AGAIN_ID, nLanguage, c);
    case TRANSFER_STOP_QUESTION_ID:
        return FillPlaceholders(format, {c.product, c.product});
    case TRANSFER_STOPPED_ID:
        return FillPlaceholders(format, {"", "", "", "", c.product}) + GetMessageText(SEND_AGAIN_ID, nLanguage, c);
    case CHECKED_OUTPUT_ID:
        return FillPlaceholders(format, {""});
    case 32:
        // Without a second contact the whole offer of paid services is left out.
        if (c.support_info_2.empty()) return std::string();
        return FillPlaceholders(format, {c.support_info_2});
    default:
        return std::string(format);
    }
}

// The format of a later text in nLanguage, or null for any other id.
const char* FindLaterFormat(std::int32_t nMessageID, std::int16_t nLanguage) {
    if (nMessageID < FIRST_LATER_ID || nMessageID >= FIRST_LATER_ID + LATER_COUNT) return nullptr;
    const int nIndex = nMessageID - FIRST_LATER_ID;
    return nLanguage == LANGUAGE_JAPANESE ? kJapaneseLaterMessages[nIndex] : kEnglishLaterMessages[nIndex];
}

}  // namespace

void SetLanguage(std::int16_t n) {
    g_language = n == -1 ? DetectSystemLanguage() : static_cast<std::int16_t>(std::abs(n % 2));
}

std::int16_t GetLanguage() { return g_language; }

bool IsJapanese() { return g_language == LANGUAGE_JAPANESE; }

#ifdef _WIN32

// Japanese when the system's default language is Japanese, whatever its country.
std::int16_t DetectSystemLanguage() {
    return PRIMARYLANGID(GetSystemDefaultLangID()) == LANG_JAPANESE ? LANGUAGE_JAPANESE : LANGUAGE_ENGLISH;
}

#else

std::int16_t DetectSystemLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return std::string_view(value).starts_with("ja") ? LANGUAGE_JAPANESE
                                                             : LANGUAGE_ENGLISH;
        }
    }
    return LANGUAGE_ENGLISH;
}

#endif

std::string GetMessageText(std::int32_t nMessageID) { return GetMessageText(nMessageID, g_language, g_config); }

std::string GetMessageText(std::int32_t nMessageID, std::int16_t nLanguage, const UpgradeConfig& config) {
    if (const char* format = FindLaterFormat(nMessageID, nLanguage))
        return FillMessage(nMessageID, format, nLanguage, config);
    if (nMessageID >= FIRST_FIG_TEXT_ID) {
        if (nMessageID < FIRST_FIG_TEXT_ID + FIG_TEXT_COUNT) {
            return config.fig_text[nMessageID - FIRST_FIG_TEXT_ID];
        }
        if (nMessageID == DOWNLOAD_COMMENT_ID) return config.download_comment;
        return std::string();
    }
    if (nMessageID < 0) return std::string();
    const char* format =
        nLanguage == LANGUAGE_JAPANESE ? kJapaneseMessages[nMessageID] : kEnglishMessages[nMessageID];
    return FillMessage(nMessageID, format, nLanguage, config);
}

// The format alone is converted, before any argument goes in: the configured product is CP932
// like it, the system's texts are UTF-8 already.
std::string GetMessageTextUtf8(std::int32_t nMessageID, std::int16_t nLanguage,
                               std::initializer_list<std::string_view> utf8Args) {
    const char* format = FindLaterFormat(nMessageID, nLanguage);
    if (!format) return std::string();
    return FillPlaceholders(Cp932ToUtf8(format), utf8Args);
}

std::string GetTransferFailedText(const std::string& reason) {
    const std::string product = Cp932ToUtf8(g_config.product);
    return GetMessageTextUtf8(TRANSFER_FAILED_ID, g_language, {product, reason, product}) +
           GetMessageTextUtf8(SEND_AGAIN_ID, g_language, {});
}

std::string GetTransferUnconfirmedText(const std::string& reason, const std::string& checkedOutput) {
    const std::string product = Cp932ToUtf8(g_config.product);
    std::string text = GetMessageTextUtf8(TRANSFER_UNCONFIRMED_ID, g_language, {product, reason, product}) +
                       GetMessageTextUtf8(SEND_AGAIN_ID, g_language, {});
    if (!checkedOutput.empty()) text += GetMessageTextUtf8(CHECKED_OUTPUT_ID, g_language, {checkedOutput});
    return text;
}

std::string GetTransferStopQuestionText() {
    const std::string product = Cp932ToUtf8(g_config.product);
    return GetMessageTextUtf8(TRANSFER_STOP_QUESTION_ID, g_language, {product, product});
}

std::string GetTransferStoppedText(std::uint32_t nMessages, std::uint32_t nTotalMessages, std::uint64_t nBytes,
                                   std::uint64_t nTotalBytes, std::int16_t nLanguage) {
    const std::string product = Cp932ToUtf8(g_config.product);
    const std::string counts[] = {std::to_string(nMessages), std::to_string(nTotalMessages), std::to_string(nBytes),
                                  std::to_string(nTotalBytes)};
    return GetMessageTextUtf8(TRANSFER_STOPPED_ID, nLanguage, {counts[0], counts[1], counts[2], counts[3], product}) +
           GetMessageTextUtf8(SEND_AGAIN_ID, nLanguage, {});
}

std::string GetErrorText(std::int32_t nErrorID, const std::string& fileName) {
    if (nErrorID < 0 || nErrorID >= ERROR_COUNT) return std::string();
    const char* format = IsJapanese() ? kJapaneseErrors[nErrorID] : kEnglishErrors[nErrorID];
    if (nErrorID == ERR_FILE_NOT_FOUND || nErrorID == ERR_OPEN_FAILED) {
        return FillPlaceholders(format, {fileName});
    }
    return format;
}
