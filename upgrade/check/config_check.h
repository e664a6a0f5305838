// The checks of common.txt for upgrade --check: the file read by the program's own parser,
// once for each language, with every line it drops, cuts or misreads reported; then what the
// two language sections disagree on, and the check message as it would be sent.
#pragma once

#include "check/check_findings.h"
#include "model/images_folder_loader.h"
#include "model/upgrade_config.h"

#include <map>
#include <string>
#include <string_view>

// One language's reading of common.txt: the record it fills, and what the check noted on the way.
struct ConfigPass {
    int nLanguage = 0;
    UpgradeConfig config;             // as start-up in nLanguage would read it
    int nSectionLine = 0;             // the first line that switches this language on; 0 for none
    std::map<std::string, int> keys;  // the known keys set in the section, with their first line
    int nCheckMessageLine = 0;        // the line of the check message that counts; 0 for none
    std::string checkMessageText;     // its value as written
};

// The name of the section of nLanguage, as its "language" line gives it.
const char* SectionName(int nLanguage);

// Looks at the bytes of common.txt as a whole: true when they read as UTF-8 (with characters
// beyond ASCII) rather than as the Japanese Windows code page, which is reported.
bool CheckConfigIsUtf8(std::string_view text, CFindings& findings);

// Reads common.txt through the loader (its file open) from its start into the pass's own record for nLanguage and reports
// what the lines of that language's sections (and the lines no section reads) do not say as
// written: unknown keys, bytes that are no characters, lines cut into pieces, continuation lines with nothing to continue,
// keys set twice, numbers and switches that read otherwise than they look.
// Bytes that form no CP932 character are reported unless bUtf8 (the file as a whole is).
ConfigPass CheckConfigPass(CImagesFolderLoader& loader, int nLanguage, bool bUtf8, CFindings& findings);

// A language without a section, and keys that one section sets and the other does not.
void CheckSectionsAgree(const ConfigPass& japanese, const ConfigPass& english, CFindings& findings);

// The check message of the pass's record: one that the connection check will not send, and
// characters that read as other bytes than they look.
void CheckCheckMessage(const ConfigPass& pass, CFindings& findings);

// The known key nearest to key when it is close enough to be a misspelling of it, else empty.
std::string FindNearestConfigKey(const std::string& key);
