// The card library carried inside stripwave: 216 sample card images with their names, as
// constant data, and the three jobs that list, extract and render it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"
#include "run_settings.h"
#include "wav_render.h"

namespace stripwave {

constexpr std::size_t kLibraryEntryCount = 216;
constexpr std::size_t kLibraryBlobSize = 84208;

// Image 0, name 0, image 1, name 1, ... with nothing between; made at build time.
extern const std::uint8_t library_blob[kLibraryBlobSize];
extern const std::uint32_t name_offset[kLibraryEntryCount];
extern const std::uint8_t name_length[kLibraryEntryCount];
extern const std::uint32_t image_offset[kLibraryEntryCount];
extern const std::uint32_t image_length[kLibraryEntryCount];

std::string_view EntryName(std::size_t entry);
std::span<const std::uint8_t> EntryImage(std::size_t entry);

// Exactly width decimal digits of n (width at most 255): leading zeros, or only the lowest digits.
std::string ZeroPadded(std::uint32_t width, std::uint64_t n);

// The file name stem of every entry, "strimelo_" and the name with its catalogue prefix.
std::vector<std::string> BuildOutputNames(const RunSettings& settings);

void ListLibrary(const std::vector<std::string>& output_names, std::ostream& out);

// The two jobs that write a file for every entry. Each gives nothing when it wrote them all, or
// the exit status with which the run stops after the job said why: a failed file operation, or
// Ctrl-C or SIGTERM between two files.
[[nodiscard]] std::optional<int> ExtractLibrary(const std::vector<std::string>& output_names,
                                                std::ostream& out);

[[nodiscard]] std::optional<int> RenderLibrary(const std::vector<std::string>& output_names,
                                               const RunSettings& settings, WavRenderer& renderer,
                                               std::ostream& out);

}  // namespace stripwave
