#include "encoder.h"

#include <array>
#include <filesystem>
#include <optional>

#include "card_library.h"
#include "run_settings.h"
#include "run_stop.h"
#include "strip_stream.h"
#include "toolkit_version.h"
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

// Said only when asked with -h or --help: the questions, how input and output files are
// treated, and every exit status. A run without arguments shows the usage alone.
void PrintHelpDetails(std::ostream& out) {
  out << "  -h --help = show this help\n"
         "  --version = show the version\n"
         "\n"
         "A source that is not a regular file (a named pipe, a device, a folder) is\n"
         "refused at its turn, before anything is read. Every file is written whole or\n"
         "not at all: when a write fails, an earlier file of that name stays as it was\n"
         "and no cut-off file is left. Ctrl-C or SIGTERM stops the run once the file\n"
         "in hand is saved, and says how far it got.\n"
         "\n"
         "Exit status: 0 on success; 1 when the run stops at one of its \"/!\\\" lines;\n"
         "the system's error number when a file cannot be opened, read, created,\n"
         "written or renamed, after a \"Runtime error\" line (2 for a missing source,\n"
         "21 for a folder, 22 for a named pipe or a device, 28 for a full disk), or\n"
         "when standard output cannot be written; 130 when stopped by Ctrl-C, 143 when\n"
         "stopped by SIGTERM.\n";
}

void PrintVersion(std::ostream& out) { out << "stripwave (MIDI data toolkit) " TOOLKIT_VERSION "\n"; }

void PrintLoading(const std::string& source_name, std::ostream& out) {
  out << "Loading " << source_name << "..." << std::flush;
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

// The source job: its card image rendered to the WAV beside it. Gives nothing when the WAV was
// saved, or the exit status with which the run stops after the job said why.
std::optional<int> RenderSource(const std::string& source_name, const RunSettings& settings,
                                WavRenderer& renderer, std::ostream& out) {
  std::array<std::uint8_t, kMaxImageLength> buffer;
  const SourceImage image = LoadSourceImage(source_name, buffer, out);
  if (image.error) return StopOnFileError(out, *image.error);
  if (image.image.empty()) return kStoppedStatus;
  const std::string wav_name = WavNameOf(source_name);
  if (StopRequested()) return StopInterrupted(out, wav_name + " not saved");
  if (auto error = renderer.RenderImageToWav(image.image, wav_name, settings, out)) {
    return StopOnFileError(out, *error);
  }
  return std::nullopt;
}

int RunJobs(const RunSettings& settings, std::ostream& out) {
  std::vector<std::string> output_names;
  if (settings.gimmelist || settings.gimmebins || settings.gimmewavs) {
    output_names = BuildOutputNames(settings);
  }
  if (settings.gimmelist) ListLibrary(output_names, out);
  if (settings.gimmebins) {
    if (auto status = ExtractLibrary(output_names, out)) return *status;
  }
  // The render work areas are made only when something is rendered, once for every render.
  std::optional<WavRenderer> renderer;
  if (!settings.source_name.empty() || settings.gimmewavs) renderer.emplace();
  if (!settings.source_name.empty()) {
    if (auto status = RenderSource(settings.source_name, settings, *renderer, out)) return *status;
  }
  if (settings.gimmewavs) {
    if (auto status = RenderLibrary(output_names, settings, *renderer, out)) return *status;
  }
  return 0;
}

}  // namespace

SourceImage LoadSourceImage(const std::string& source_name, std::span<std::uint8_t> buffer,
                            std::ostream& out) {
  PrintLoading(source_name, out);
  // Opened only now, at the source job's turn: the bins of an earlier job stay written when the
  // source turns out to be missing or not a file.
  const SourceFile source = OpenSourceFile(source_name);
  if (source.error) return {{}, source.error};
  const ReadOutcome read = ReadFileStart(source.file.get(), source_name, buffer);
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
  const ParsedCommandLine parsed = ParseCommandLine(args);
  // The version is one line, as the other programs of the toolkit give it, for scripts to read.
  if (parsed.question == Question::kVersion) {
    PrintVersion(out);
    return 0;
  }
  PrintBanner(out);
  if (args.empty() || parsed.question == Question::kHelp) {
    PrintUsage(out);
    if (parsed.question == Question::kHelp) PrintHelpDetails(out);
    return 0;
  }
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
