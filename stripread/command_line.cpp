#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <sstream>

#include "interruption.h"
#include "recording.h"
#include "regular_file.h"
#include "toolkit_version.h"
#include "whole_file.h"

namespace stripread {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVersion = "stripread (MIDI data toolkit) " TOOLKIT_VERSION;

constexpr const char* kUsage = "usage: stripread [OPTIONS] RECORDING...\n";

constexpr const char* kHelp =
    "Reads recordings of song-card strips (the signal of stripwave's WAV files, or a card\n"
    "swiped through a reader and recorded) back into card images.\n"
    "\n"
    "  --channel N   read channel N (from 1) of each recording; by default the channel\n"
    "                where a strip is found\n"
    "  -o FILE       write the card image to FILE (one recording only); with --all, FILE\n"
    "                names the images: -o take.bin writes take-1.bin, take-2.bin, ...\n"
    "  --all         write every swipe found, as NAME-1.bin, NAME-2.bin, ...; by default\n"
    "                only the first complete one\n"
    "  --overwrite   replace a file of the image's name that holds other bytes\n"
    "  --keep-doubtful  write an image whose weakest bits are doubtful too, with a\n"
    "                warning (exit status 3); by default such a swipe is refused\n"
    "  --quiet       print nothing but errors\n"
    "  --help        show this help\n"
    "  --version     show the version\n"
    "\n"
    "A recording may be any file that libsndfile reads (WAV, AIFF, FLAC, Ogg, MP3, ...),\n"
    "at any sample rate, mono or with more channels. It must be a regular file: a folder,\n"
    "a named pipe, a device and standard input are refused (a file named - is ./-).\n"
    "\n"
    "The card image of RECORDING goes to NAME.bin beside it (RECORDING's name without its\n"
    "extension). A file already there is kept: an image is written only where no file of\n"
    "its name exists or that file holds exactly the image's bytes, and refused otherwise;\n"
    "name another file with -o, or replace it with --overwrite. A recording named on the\n"
    "command line is never replaced, and two recordings that would write the same image\n"
    "are refused. An image is written whole or not at all.\n"
    "\n"
    "For each swipe, a line tells where it starts, its direction (forward or reversed),\n"
    "bit rate, how much the speed varied within it, its bytes, and its confidence: how\n"
    "likely every bit is right, judged by how far each bit's decision lay from its limit\n"
    "against the noise measured in the swipe. Under 99 % its weakest bits are doubtful and\n"
    "the swipe is refused: swipe the card again.\n"
    "\n"
    "The strip holds no check data, so a swipe is read only when all of the strip is there:\n"
    "its pilot where the signal begins, the sync byte, the image, the zero trail that the\n"
    "image's length requires and the end. A swipe that breaks off, starts inside the pilot\n"
    "or fits the strip's layout either way round is refused: swipe the card again.\n"
    "\n"
    "The card image is the bytes between the strip's sync byte and its zero trail. Short\n"
    "images are padded with zeros to one stream length (449 bytes after the sync byte):\n"
    "there, zero bytes at the end of the image cannot be told from the padding and are\n"
    "dropped. The same holds where the recording stops inside a trail, or the padding\n"
    "stops early (the recording or the head's contact ending there): the image is read up\n"
    "to its last non-zero byte. The swipe's line then says how many zero bytes may be\n"
    "missing at the image's end, and the exit status is 4.\n"
    "\n"
    "Exit status: 0 when every recording gave a card image; 1 when a recording gave none\n"
    "or could not be read, an image was not written (another file in its place, a write\n"
    "error), two swipes of one card read it differently (--all), or standard output could\n"
    "not be written; 2 for a wrong command line; 3 when an image with doubtful bits was\n"
    "written (--keep-doubtful); 4 when an image was written whose length alone is unsure\n"
    "(zero bytes may be missing at its end); 130 when Ctrl-C and 143 when SIGTERM stopped\n"
    "the run (the images written until then are kept).\n";

// Below this, even the slowest strip has cells shorter than two samples.
constexpr int kLowestSampleRate = 4000;

struct Options {
  int channel = 0;
  std::optional<std::string> output;
  bool all = false;
  bool keep_doubtful = false;
  bool overwrite = false;
  bool quiet = false;
  std::vector<std::string> recordings;
};

int UsageError(std::ostream& err, const std::string& problem) {
  err << "stripread: " << problem << "\n" << kUsage << "Try 'stripread --help' for more.\n";
  return kExitUsage;
}

std::optional<int> ParseChannel(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < 1) return std::nullopt;
  return value;
}

// Reads the arguments; a usage problem as text otherwise. --help and --version stop here.
std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string& problem, std::string& stop) {
  Options options;
  bool only_names = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_names || arg.empty() || arg[0] != '-' || arg == "-") {
      options.recordings.push_back(arg);
    } else if (arg == "--") {
      only_names = true;
    } else if (arg == "--help" || arg == "-h") {
      stop = "help";
      return options;
    } else if (arg == "--version") {
      stop = "version";
      return options;
    } else if (arg == "--all") {
      options.all = true;
    } else if (arg == "--keep-doubtful") {
      options.keep_doubtful = true;
    } else if (arg == "--overwrite") {
      options.overwrite = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--channel" || arg.starts_with("--channel=")) {
      std::string value;
      if (arg == "--channel") {
        if (i + 1 == args.size()) {
          problem = "--channel needs a channel number";
          return std::nullopt;
        }
        value = args[++i];
      } else {
        value = arg.substr(std::strlen("--channel="));
      }
      const auto channel = ParseChannel(value);
      if (!channel) {
        problem = "--channel needs a channel number from 1, not \"" + value + "\"";
        return std::nullopt;
      }
      options.channel = *channel;
    } else if (arg == "-o") {
      if (i + 1 == args.size() || args[i + 1].empty()) {
        problem = "-o needs a file name";
        return std::nullopt;
      }
      options.output = args[++i];
    } else {
      problem = "unknown option " + arg;
      return std::nullopt;
    }
  }
  if (options.recordings.empty()) {
    problem = "no recording named";
    return std::nullopt;
  }
  // Reading standard input would hang on a terminal, and no image name follows from it.
  if (std::find(options.recordings.begin(), options.recordings.end(), "-") != options.recordings.end()) {
    problem = "- is standard input, which is not a regular file; a file named - is ./-";
    return std::nullopt;
  }
  if (options.output && options.recordings.size() > 1) {
    problem = "-o names the output of one recording, but " + std::to_string(options.recordings.size()) +
              " are named";
    return std::nullopt;
  }
  if (options.output && options.all) {
    std::error_code error;
    const fs::file_status status = fs::status(*options.output, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      problem = "-o " + *options.output + " is not a file: with --all, -o names the images NAME-1.bin, " +
                "NAME-2.bin, ...";
      return std::nullopt;
    }
  }
  return options;
}

// The name that a recording's image goes to, or with --all the stem of its images' names.
std::string OutputOf(const std::string& recording, const Options& options) {
  const std::string output = options.output ? *options.output : ImageName(recording);
  if (!options.all) return output;
  return output.ends_with(".bin") ? output.substr(0, output.size() - 4) : output;
}

// Whether two names are one file (the second may not exist yet). A name that cannot be
// resolved (too long, a loop of links) is one file only with the same name.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  if (fs::path(a).lexically_normal() == fs::path(b).lexically_normal()) return true;
  const fs::path resolved_a = fs::weakly_canonical(a, error);
  if (error) return false;
  const fs::path resolved_b = fs::weakly_canonical(b, error);
  return !error && resolved_a == resolved_b;
}

// Two recordings whose images would go to the same file: a problem as text, or nothing.
std::optional<std::string> SharedOutput(const Options& options) {
  for (std::size_t i = 0; i < options.recordings.size(); ++i) {
    for (std::size_t j = i + 1; j < options.recordings.size(); ++j) {
      const std::string first = OutputOf(options.recordings[i], options);
      if (SameFile(first, OutputOf(options.recordings[j], options))) {
        return options.recordings[i] + " and " + options.recordings[j] + " would both write " + first +
               (options.all ? "-N.bin" : "") + "; read them one at a time with -o";
      }
    }
  }
  return std::nullopt;
}

std::string Percent(double share) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(share < 0.1 ? 1 : 0) << share * 100.0 << " %";
  return text.str();
}

// Why a swipe gave no card image, as the end of a sentence about it.
std::string RefusalReason(const Swipe& swipe) {
  const std::string at_byte = " at byte " + std::to_string(swipe.bytes_read);
  switch (swipe.refusal) {
    case Refusal::kStartsInsidePilot: return "starts inside the pilot";
    case Refusal::kNoPilot: return "has no pilot where its signal begins";
    case Refusal::kPaddingEndsEarly: return "ends early inside the zero padding," + at_byte;
    case Refusal::kDirectionUnclear: return "fits the strip's layout read either way";
    case Refusal::kNone:
    case Refusal::kBreaksOff: break;
  }
  return "breaks off" + at_byte;
}

// A confidence in per cent, rounded down so that it never reads surer than it is, with a
// decimal near the top where the threshold lies.
std::string ConfidencePercent(double confidence) {
  std::ostringstream text;
  const double tenths = std::floor(confidence * 1000.0);
  if (tenths >= 1000.0) {
    text << "100";
  } else if (tenths >= 900.0) {
    text << std::fixed << std::setprecision(1) << tenths / 10.0;
  } else {
    text << std::floor(confidence * 100.0);
  }
  text << " %";
  return text.str();
}

// That a complete swipe's weakest bits are doubtful, as a sentence about it.
std::string Doubt(const Swipe& swipe) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(3) << "the weakest bits of the swipe at " << swipe.start
       << " s are doubtful (confidence " << ConfidencePercent(swipe.confidence) << ")";
  return text.str();
}

// That a complete swipe's image may lack zero bytes at its end, as a clause about it.
std::string LengthDoubt(const Swipe& swipe) {
  const std::size_t n = swipe.hidden_zero_bytes;
  return "length unsure: up to " + std::to_string(n) + (n == 1 ? " zero byte" : " zero bytes") +
         " may be missing at its end";
}

std::string DescribeSwipe(const Swipe& swipe) {
  std::ostringstream line;
  line << "swipe at " << std::fixed << std::setprecision(3) << swipe.start << " s, "
       << (swipe.reversed ? "reversed" : "forward") << ", " << std::setprecision(0) << swipe.bit_rate
       << " bit/s, speed varies " << Percent(swipe.speed_variation) << ", ";
  if (swipe.complete()) {
    line << swipe.image.size() << " bytes, confidence " << ConfidencePercent(swipe.confidence)
         << (swipe.doubtful() ? ", doubtful" : "") << (swipe.length_unsure() ? ", " + LengthDoubt(swipe) : "");
  } else {
    line << RefusalReason(swipe);
  }
  return line.str();
}

// The recording named on the command line that target would replace, or nothing.
std::optional<std::string> RecordingAt(const std::string& target, const Options& options) {
  for (const std::string& recording : options.recordings) {
    if (SameFile(recording, target)) return recording;
  }
  return std::nullopt;
}

// The message when an image written to target would replace a recording named on the command
// line; nothing otherwise.
std::optional<std::string> RecordingInTheWay(const std::string& target, const Options& options) {
  const auto replaced = RecordingAt(target, options);
  if (!replaced) return std::nullopt;
  return "stripread: " + *replaced + ": the card image would replace the recording itself; rename the recording or "
         "name the output with -o\n";
}

// What a file under an image's name holds against the image.
enum class Existing {
  kNothing,  // no file, or a special one (a device, a pipe) that the write goes into or fails on
  kImage,    // exactly the image's bytes
  kOther,    // anything else, or bytes that cannot be read to compare
};

Existing ExistingFile(const std::string& name, const std::vector<std::uint8_t>& image) {
  std::error_code error;
  // A name that cannot even be looked up (too long, say) is left to the write, which then
  // fails with the reason.
  if (!fs::is_regular_file(fs::status(name, error))) return Existing::kNothing;
  if (fs::file_size(name, error) != image.size() || error) return Existing::kOther;
  const toolkit::RegularFile file = toolkit::OpenRegularFile(name);
  std::vector<std::uint8_t> held(image.size());
  if (!file.file || std::fread(held.data(), 1, held.size(), file.file.get()) != held.size()) return Existing::kOther;
  return held == image ? Existing::kImage : Existing::kOther;
}

// Writes the image to target, whole or not at all, unless a file is there to be kept (or the
// image is there already); the message when it is not written.
std::optional<std::string> PutImage(const std::string& target, const std::vector<std::uint8_t>& image,
                                    const Options& options) {
  if (auto refusal = RecordingInTheWay(target, options)) return refusal;
  const Existing existing = ExistingFile(target, image);
  if (existing == Existing::kImage) return std::nullopt;
  if (existing == Existing::kOther && !options.overwrite) {
    return "stripread: " + target + " exists and differs from the card image; name another file with -o, or "
           "replace it with --overwrite\n";
  }
  if (const auto fault = toolkit::WriteWholeFile(target, image)) {
    return "stripread: cannot write " + target + ": " + std::strerror(fault->number) + "\n";
  }
  return std::nullopt;
}

// Two swipes given of one card (images of one length, most of their bytes alike) whose
// images differ: at least one is wrong. Reports each such pair; true when there is none.
bool ReportDisagreements(const std::vector<const Swipe*>& swipes, const std::string& shown, std::ostream& err) {
  bool none = true;
  for (std::size_t i = 0; i < swipes.size(); ++i) {
    for (std::size_t j = i + 1; j < swipes.size(); ++j) {
      const auto& a = swipes[i]->image;
      const auto& b = swipes[j]->image;
      if (a.size() != b.size() || a == b) continue;
      std::size_t differing = 0;
      for (std::size_t k = 0; k < a.size(); ++k) differing += a[k] != b[k];
      if (differing * 4 > a.size()) continue;  // another card
      std::ostringstream line;
      line << std::fixed << std::setprecision(3) << "stripread: " << shown << ": the swipes at " << swipes[i]->start
           << " s and " << swipes[j]->start << " s read one card differently, in " << differing
           << (differing == 1 ? " byte" : " bytes") << "; swipe it again\n";
      err << line.str();
      none = false;
    }
  }
  return none;
}

// What became of a recording.
enum class Outcome {
  kRead,      // it gave its card image(s)
  kDoubtful,  // it gave an image whose weakest bits are doubtful (--keep-doubtful)
  kLengthUnsure,  // it gave an image whose length alone is unsure
  kFailed,    // it gave none, could not be read, or an image could not be written
  kInterrupted,  // Ctrl-C or SIGTERM stopped it; what it wrote until then is kept
};

// The swipe whose image a recording gives without --all: the first complete one whose bits
// are sure; with --keep-doubtful, failing that, the first complete one.
const Swipe* FirstGiven(const std::vector<Swipe>& swipes, const Options& options) {
  for (const Swipe& swipe : swipes) {
    if (swipe.complete() && !swipe.doubtful()) return &swipe;
  }
  if (options.keep_doubtful) {
    for (const Swipe& swipe : swipes) {
      if (swipe.complete()) return &swipe;
    }
  }
  return nullptr;
}

// Whether a swipe gives an image: with --all each complete one (with doubtful bits only with
// --keep-doubtful), otherwise the one FirstGiven chose.
bool Gives(const Swipe& swipe, const Swipe* first_given, const Options& options) {
  if (!options.all) return &swipe == first_given;
  return swipe.complete() && (!swipe.doubtful() || options.keep_doubtful);
}

// Of the swipes that gave no image, the one to report: a doubtful one, else the one that got
// furthest.
bool ReportedBefore(const Swipe& a, const Swipe* b) {
  if (b == nullptr) return true;
  if (a.doubtful() != b->doubtful()) return a.doubtful();
  return a.bytes_read > b->bytes_read;
}

// Decodes one recording, prints its swipes and writes its image(s). When interrupted, `stop`
// says where, as the end of a sentence.
Outcome ReadRecording(const std::string& recording, const Options& options, std::ostream& out, std::ostream& err,
                      std::string& stop) {
  const std::string output = OutputOf(recording, options);
  if (!options.all) {
    if (const auto refusal = RecordingInTheWay(output, options)) {
      err << *refusal;
      return Outcome::kFailed;
    }
  }
  const DecodedRecording decoded = DecodeRecording(recording, options.channel);
  if (decoded.interrupted) {
    stop = "while reading " + recording;
    return Outcome::kInterrupted;
  }
  if (!decoded.error.empty()) {
    err << "stripread: cannot read " << recording << ": " << decoded.error << "\n";
    return Outcome::kFailed;
  }
  if (decoded.sample_rate < kLowestSampleRate) {
    err << "stripread: cannot read " << recording << ": its sample rate of " << decoded.sample_rate
        << " Hz is too low for any strip (" << kLowestSampleRate << " Hz or more)\n";
    return Outcome::kFailed;
  }

  const std::string shown = decoded.channels > 1 ? recording + " (channel " + std::to_string(decoded.channel) + ")"
                                                 : recording;
  const Swipe* first_given = options.all ? nullptr : FirstGiven(decoded.swipes, options);
  const auto images = std::count_if(decoded.swipes.begin(), decoded.swipes.end(),
                                    [&](const Swipe& swipe) { return Gives(swipe, first_given, options); });
  std::vector<const Swipe*> given;
  const Swipe* refused = nullptr;
  bool ok = true, doubtful = false, length_unsure = false;
  for (const Swipe& swipe : decoded.swipes) {
    const std::string line = shown + ": " + DescribeSwipe(swipe);
    if (!Gives(swipe, first_given, options)) {
      if (!options.quiet) out << line << "\n";
      if ((!swipe.complete() || swipe.doubtful()) && ReportedBefore(swipe, refused)) refused = &swipe;
      continue;
    }
    // Each image is one unit of work: the one in hand is finished, the rest left alone.
    if (toolkit::InterruptionSignal() != 0) {
      stop = "while writing the images of " + recording + " (" + std::to_string(given.size()) + " of " +
             std::to_string(images) + " done)";
      return Outcome::kInterrupted;
    }
    const std::string target = options.all ? output + "-" + std::to_string(given.size() + 1) + ".bin" : output;
    given.push_back(&swipe);
    const auto problem = PutImage(target, swipe.image, options);
    // Where the image went is said only once it is there.
    if (!options.quiet) out << line << (problem ? "" : " -> " + target) << "\n";
    if (problem) {
      err << *problem;
      ok = false;
    } else if (swipe.doubtful()) {
      err << "stripread: " << shown << ": " << Doubt(swipe) << ": " << target << " may be wrong; swipe the card "
          << "again\n";
      doubtful = true;
    } else if (swipe.length_unsure()) {
      length_unsure = true;
    }
  }
  if (options.all && !ReportDisagreements(given, shown, err)) ok = false;
  if (given.empty()) {
    if (refused != nullptr && refused->doubtful()) {
      err << "stripread: no card image in " << shown << ": " << Doubt(*refused) << "; swipe the card again, or "
          << "write it anyway with --keep-doubtful\n";
    } else if (refused != nullptr) {
      // The strip holds no check data: a swipe that is not whole is refused, never guessed at.
      std::ostringstream at;
      at << std::fixed << std::setprecision(3) << refused->start;
      err << "stripread: no card image in " << shown << ": the swipe at " << at.str() << " s "
          << RefusalReason(*refused) << "; swipe the card again\n";
    } else {
      err << "stripread: no strip found in " << shown << "\n";
    }
    return Outcome::kFailed;
  }
  if (!ok) return Outcome::kFailed;
  return doubtful ? Outcome::kDoubtful : length_unsure ? Outcome::kLengthUnsure : Outcome::kRead;
}

}  // namespace

std::string ImageName(const std::string& recording) {
  fs::path name(recording);
  return name.replace_extension(".bin").string();
}

int RunStripread(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string problem, stop;
  const std::optional<Options> options = ParseArguments(args, problem, stop);
  if (stop == "help") {
    out << kUsage << "\n" << kHelp;
    return 0;
  }
  if (stop == "version") {
    out << kVersion << "\n";
    return 0;
  }
  if (!options) return UsageError(err, problem);
  if (const auto shared = SharedOutput(*options)) return UsageError(err, *shared);
  bool failed = false, doubtful = false, length_unsure = false;
  const std::vector<std::string>& recordings = options->recordings;
  for (std::size_t done = 0; done < recordings.size(); ++done) {
    std::string stop = "before " + recordings[done];
    const Outcome outcome = toolkit::InterruptionSignal() != 0
                                ? Outcome::kInterrupted
                                : ReadRecording(recordings[done], *options, out, err, stop);
    if (outcome == Outcome::kInterrupted) {
      err << "stripread: interrupted " << stop << ", after " << done << " of " << recordings.size() << " recordings\n";
      return toolkit::InterruptedExitStatus();
    }
    failed = failed || outcome == Outcome::kFailed;
    doubtful = doubtful || outcome == Outcome::kDoubtful;
    length_unsure = length_unsure || outcome == Outcome::kLengthUnsure;
  }
  return failed ? kExitNoImage : doubtful ? kExitDoubtful : length_unsure ? kExitLengthUnsure : 0;
}

}  // namespace stripread
