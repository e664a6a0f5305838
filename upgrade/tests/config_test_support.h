// Loads a common.txt text into g_config through a real temporary file, as start-up does.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "model/upgrade_config.h"

inline void LoadConfigText(const std::string& text, int nLanguage) {
    g_config = UpgradeConfig{};
    std::FILE* pFile = std::tmpfile();
    if (!pFile) {
        ADD_FAILURE() << "no temporary file for the configuration text";
        return;
    }
    std::fwrite(text.data(), 1, text.size(), pFile);
    std::rewind(pFile);
    LoadConfig(pFile, nLanguage, g_config);
    std::fclose(pFile);
}
