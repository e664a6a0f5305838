// Reads a common.txt text into a fresh g_config, as start-up parses the bytes of the file.
#pragma once

#include <string>

#include "model/upgrade_config.h"

inline void LoadConfigText(const std::string& text, int nLanguage) {
    g_config = UpgradeConfig{};
    ReadConfig(text, nLanguage, g_config);
}
