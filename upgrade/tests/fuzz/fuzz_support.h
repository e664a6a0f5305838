// Shared by upgrade's fuzz targets: a failed check aborts, so that libFuzzer keeps the input,
// and a data file is loaded as start-up loads it, through a real file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/upgrade_data.h"

inline void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Writes the bytes to this process's scratch file (on a memory file system where there is
// one), loads it into data and removes it again: libFuzzer ends a run without the clean-up of
// a normal exit, so nothing may be left for the end.
inline bool LoadThroughFile(CUpgradeData& data, const std::uint8_t* bytes, std::size_t size) {
    static const std::string path(
        (std::filesystem::path(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path()) /
         ("upgrade-fuzz-" + std::to_string(getpid()) + ".dat"))
            .string());
    std::FILE* out = std::fopen(path.c_str(), "wb");
    Require(out != nullptr && std::fwrite(bytes, 1, size, out) == size && std::fclose(out) == 0,
            "the data file written");
    const bool loaded = data.Load(path);
    std::filesystem::remove(path);
    return loaded;
}
