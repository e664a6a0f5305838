// The bilingual texts of the wizard and of the start-up errors, and the current language.
// Every text is a CP932 byte string (the English ones plain ASCII); placeholders are filled
// from the configuration. Ids 35 to 46 hand out the configured caution notes and download
// comment so that pages treat all their texts alike.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "model/upgrade_config.h"

constexpr std::int16_t LANGUAGE_JAPANESE = 0;
constexpr std::int16_t LANGUAGE_ENGLISH = 1;

constexpr int ERR_FILE_NOT_FOUND = 1;
constexpr int ERR_OPEN_FAILED = 2;
constexpr int ERR_NO_MEMORY = 3;

constexpr int FIRST_FIG_TEXT_ID = 35;      // "fig1"; "fig11" is 45
constexpr int DOWNLOAD_COMMENT_ID = 46;
// Texts added to the catalogue later, past the picture ids 47 to 52.
constexpr int TRANSFER_FAILED_ID = 53;     // the warning before page 10 after a failed transfer
constexpr int TRANSFER_UNCONFIRMED_ID = 54;  // the note before page 10 after a transfer nobody could confirm
constexpr int CHECKED_OUTPUT_ID = 55;        // its addition naming the output checked end to end
// Why the transfer failed, where the MIDI output gave no words of its own.
constexpr int MIDI_NO_OUTPUT_ID = 56;
constexpr int MIDI_OPEN_FAILED_ID = 57;
constexpr int MIDI_ALREADY_OPEN_ID = 58;
constexpr int MIDI_SEND_FAILED_ID = 59;
// The MIDI outputs' own reasons, one text for each kind of MidiReasonKind (midi/midi_out.h) in
// its order, the port's name first and the system's words last where a text has them.
constexpr int FIRST_MIDI_REASON_ID = 60;
constexpr int MIDI_REASON_COUNT = 32;
// The wizard closed while page 9 sends: the question before, and the report after stopping.
constexpr int TRANSFER_STOP_QUESTION_ID = 92;
constexpr int TRANSFER_STOPPED_ID = 93;
// What to do after a transfer that may have left the instrument with part of the data; it
// ends the texts of TRANSFER_FAILED_ID, TRANSFER_UNCONFIRMED_ID and TRANSFER_STOPPED_ID.
constexpr int SEND_AGAIN_ID = 94;
constexpr int LAST_MESSAGE_ID = SEND_AGAIN_ID;

// 0 Japanese, 1 English; fixed at start-up.
extern std::int16_t g_language;

// -1 detects the language of the system; any other n chooses |n mod 2| (even: Japanese).
void SetLanguage(std::int16_t n);
std::int16_t GetLanguage();
bool IsJapanese();
// Japanese when the locale (the first set of LC_ALL, LC_MESSAGES, LANG) starts with "ja",
// English otherwise.
std::int16_t DetectSystemLanguage();

// The text of a message id in the current language; an empty text for ids that name none.
std::string GetMessageText(std::int32_t nMessageID);
// The same in nLanguage with the texts of config, for a check that reads each language's
// section into a record of its own.
std::string GetMessageText(std::int32_t nMessageID, std::int16_t nLanguage, const UpgradeConfig& config);
// A later text (from TRANSFER_FAILED_ID on) in nLanguage as UTF-8, its placeholders filled
// with texts of the system, UTF-8 already: a port's name and the system's own words keep every
// character, also those that CP932 lacks. Empty for other ids.
std::string GetMessageTextUtf8(std::int32_t nMessageID, std::int16_t nLanguage,
                               std::initializer_list<std::string_view> utf8Args);
// The warning of a transfer whose MIDI output failed (TRANSFER_FAILED_ID) as UTF-8, naming
// the instrument and the reason (UTF-8); GetMessageText gives the same with an empty reason.
std::string GetTransferFailedText(const std::string& reason);
// The note of a transfer that a service (PipeWire, Wine's MIDI driver) took over whole but
// cannot confirm (TRANSFER_UNCONFIRMED_ID) as UTF-8, naming the instrument and the service's
// reason (UTF-8), and when checkedOutput (UTF-8) is not empty the output of the same device
// that would be checked end to end (CHECKED_OUTPUT_ID).
std::string GetTransferUnconfirmedText(const std::string& reason, const std::string& checkedOutput);
// The question before the wizard closes while the data is being sent (TRANSFER_STOP_QUESTION_ID),
// as UTF-8, naming the instrument.
std::string GetTransferStopQuestionText();
// The report of a transfer stopped before its last message (TRANSFER_STOPPED_ID) in nLanguage
// as UTF-8: how many messages and bytes went out of how many, that the instrument holds an
// incomplete upgrade, and what to do then (SEND_AGAIN_ID).
std::string GetTransferStoppedText(std::uint32_t nMessages, std::uint32_t nTotalMessages, std::uint64_t nBytes,
                                   std::uint64_t nTotalBytes, std::int16_t nLanguage);
// The start-up error text; ids 1 and 2 name the file, id 3 does not.
std::string GetErrorText(std::int32_t nErrorID, const std::string& fileName);
