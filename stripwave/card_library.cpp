#include "card_library.h"

#include <algorithm>

#include "run_stop.h"

namespace stripwave {
namespace {

// How far a library job got when it was interrupted: "37 of 216 wavs saved".
int StopLibraryJob(std::ostream& out, std::size_t saved, std::size_t total, const char* kind) {
  return StopInterrupted(out, std::to_string(saved) + " of " + std::to_string(total) + " " + kind + " saved");
}

}  // namespace

std::string_view EntryName(std::size_t entry) {
  return {reinterpret_cast<const char*>(library_blob + name_offset[entry]), name_length[entry]};
}

std::span<const std::uint8_t> EntryImage(std::size_t entry) {
  return {library_blob + image_offset[entry], image_length[entry]};
}

std::string ZeroPadded(std::uint32_t width, std::uint64_t n) {
  std::string digits(std::min<std::uint32_t>(width, 255), '0');
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    *it = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  return digits;
}

std::vector<std::string> BuildOutputNames(const RunSettings& settings) {
  std::vector<std::string> output_names;
  output_names.reserve(kLibraryEntryCount);
  for (std::size_t entry = 0; entry < kLibraryEntryCount; ++entry) {
    std::string s(EntryName(entry));
    if (!s.starts_with("kx") && !s.starts_with('-')) {
      // A numbered catalogue card: drop "NNN_" or mark the catalogue with "17-".
      s = settings.nonumbers ? s.substr(std::min<std::size_t>(4, s.size())) : "17-" + s;
    }
    if (s.starts_with('-')) {
      s = settings.nonumbers ? s.substr(std::min<std::size_t>(5, s.size())) : "no" + s;
    }
    output_names.push_back("strimelo_" + s);
  }
  return output_names;
}

void ListLibrary(const std::vector<std::string>& output_names, std::ostream& out) {
  out << "List:\n";
  for (std::size_t entry = 0; entry < output_names.size(); ++entry) {
    out << '#' << ZeroPadded(3, entry + 1) << ": " << output_names[entry] << '\n';
  }
  out << '\n';
}

std::optional<int> ExtractLibrary(const std::vector<std::string>& output_names, std::ostream& out) {
  out << "Magically pulling bins out of thin air:\n";
  std::string file_name;
  for (std::size_t entry = 0; entry < output_names.size(); ++entry) {
    if (StopRequested()) return StopLibraryJob(out, entry, output_names.size(), "bins");
    file_name.assign(output_names[entry]).append(".bin");
    out << "Saving " << file_name << "..." << std::flush;
    if (auto error = WriteWholeFile(file_name, EntryImage(entry))) return StopOnFileError(out, *error);
    out << " done\n";
  }
  out << '\n';
  return std::nullopt;
}

std::optional<int> RenderLibrary(const std::vector<std::string>& output_names, const RunSettings& settings,
                                 WavRenderer& renderer, std::ostream& out) {
  out << "Magically pulling waves out of thin air:\n";
  std::string file_name;
  for (std::size_t entry = 0; entry < output_names.size(); ++entry) {
    if (StopRequested()) return StopLibraryJob(out, entry, output_names.size(), "wavs");
    file_name.assign(output_names[entry]).append(".wav");
    if (auto error = renderer.RenderImageToWav(EntryImage(entry), file_name, settings, out)) {
      return StopOnFileError(out, *error);
    }
  }
  return std::nullopt;
}

}  // namespace stripwave
