#include "encoder.h"

#include <array>
#include <filesystem>
#include <optional>

#include "card_library.h"
#include "run_settings.h"
#include "strip_stream.h"
#include "wav_render.h"

namespace stripwave {
namespace {

// Keyboards read about 1 KB of card data at most; a larger source still converts, with a word.
constexpr std::size_t kLargestUsualImage = 445;

void PrintBanner(std::ostream& out) {
  out << "Orvanta Strimelo BIN to WAVe encoder (and more) v1.12.\n"
         "(c) 2026 the stripwave authors\n"
         "\n\n\n\n";
}

void PrintUsage(std::ostream& out) {
  out << "use: this.exe [<source.bin>] [-options]\n"
         "\n"
         "  -44k -32k = use 44.1kHz or 32k samplerate instead of 48kHz\n"
         "  -slower -slowest = generates audio with slower card swiping\n"
         "  -longerpilot = generate longer pilot (strip leader part) in wav\n"
         "  -noemptytrail = generate shorter wav files for cards with less data\n"
         "  -iosilence = add 0.2s silence before and 0.5s after magnetic strip\n"
         "  -8bit = for smaller wavs if your player supports it (default is 16bit)\n"
         "  -gimmelist\n"
         "  -gimmebins\n"
         "  -gimmewavs\n"
         "  -nonumbers\n"
         "\n"
         "Output wav name will be the same (besides extension) as source bin.\n"
         "In case a wav file with a matching name already exists, it will be overwritten.\n"
         "\n"
         "If you have any card(s) that does not appear in the list, let me know.\n"
         "I may already have them, and in cue to get included in the next release.\n"
         "However if it is something I am missing - you could then digitize them\n"
      << "as audio (like these " << kLibraryEntryCount
      << " cards were) and I will be able to process those back\n"
         "into source binaries and include in an upcoming version.\n"
         "\n"
         "The newest version is on the project's home page.\n"
         "\n";
}

// Ends the run: status 0, or the report and the error number of a failed file operation.
int Finish(const std::optional<FileError>& error, std::ostream& out) {
  if (!error) return 0;
  ReportRuntimeError(out, *error);
  return error->number;
}

// The source's WAV is written beside it, under its name with the extension ".wav".
std::string WavNameOf(const std::string& source_name) {
  return std::string(StripExtension(source_name)) + ".wav";
}

// True when writing the WAV would replace the source itself: the same name (card.wav), another
// name of the same file, or a link to it. A WAV that does not exist yet cannot be the source.
bool WavWouldReplaceSource(const std::string& source_name, const std::string& wav_name) {
  std::error_code error;
  return std::filesystem::equivalent(source_name, wav_name, error);
}

int RunJobs(const RunSettings& settings, std::ostream& out) {
  std::vector<std::string> output_names;
  if (settings.gimmelist || settings.gimmebins || settings.gimmewavs) {
    output_names = BuildOutputNames(settings);
  }
  if (settings.gimmelist) ListLibrary(output_names, out);
  if (settings.gimmebins) {
    if (auto error = ExtractLibrary(output_names, out)) return Finish(error, out);
  }
  // The render work areas are made only when something is rendered, once for every render.
  std::optional<WavRenderer> renderer;
  if (!settings.source_name.empty() || settings.gimmewavs) renderer.emplace();
  if (!settings.source_name.empty()) {
    std::array<std::uint8_t, kMaxImageLength> buffer;
    const SourceImage source = LoadSourceImage(settings.source_name, buffer, out);
    if (source.error) return Finish(source.error, out);
    if (source.image.empty()) return kStoppedStatus;
    const std::string wav_name = WavNameOf(settings.source_name);
    if (auto error = renderer->RenderImageToWav(source.image, wav_name, settings, out)) {
      return Finish(error, out);
    }
  }
  if (settings.gimmewavs) {
    return Finish(RenderLibrary(output_names, settings, *renderer, out), out);
  }
  return 0;
}

}  // namespace

SourceImage LoadSourceImage(const std::string& source_name, std::span<std::uint8_t> buffer,
                            std::ostream& out) {
  out << "Loading " << source_name << "..." << std::flush;
  const ReadOutcome read = ReadFileStart(source_name, buffer);
  if (read.error) return {{}, read.error};
  if (read.length == 0) {
    out << "/!\\ERROR: source bin too small.\n";
    return {};
  }
  out << " done\n";
  if (read.length > kLargestUsualImage) {
    out << "/!\\WARNING: source bin too large, but nevertheless - let's try it out.\n"
           "(Keyboards might likely be able to load max 1kbyte of card data)\n";
  }
  return {buffer.first(read.length), std::nullopt};
}

int RunEncoder(const std::vector<std::string>& args, std::ostream& out) {
  PrintBanner(out);
  if (args.empty()) {
    PrintUsage(out);
    return 0;
  }
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (parsed.stopped()) {
    out << parsed.stop_line << '\n';
    return kStoppedStatus;
  }
  const RunSettings& settings = parsed.settings;
  if (!settings.gimmelist && !settings.gimmebins && !settings.gimmewavs &&
      settings.source_name.empty()) {
    out << "/!\\ No source bin file.\n";
    return kStoppedStatus;
  }
  // Checked before any job, so that a run that cannot finish writes nothing at all.
  if (!settings.source_name.empty()) {
    const std::string wav_name = WavNameOf(settings.source_name);
    if (WavWouldReplaceSource(settings.source_name, wav_name)) {
      out << "/!\\ Output wav \"" << wav_name << "\" would overwrite the source bin.\n";
      return kStoppedStatus;
    }
  }
  return RunJobs(settings, out);
}

}  // namespace stripwave
