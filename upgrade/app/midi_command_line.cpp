#include "app/midi_command_line.h"

#include "app/command_line_scanner.h"
#include "app/default_images_folder.h"
#include "check/images_check.h"
#include "midi/midi_device_list.h"
#include "midi/midi_reason_text.h"
#include "transmit/sysex_sender.h"
#include "transmit/transfer_priority.h"
#include "model/cp932.h"
#include "model/images_folder_loader.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"
#include "model/upgrade_data.h"
#include "toolkit_version.h"

#include "interruption.h"

#include <csignal>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <string_view>

namespace {

namespace fs = std::filesystem;

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// Everything was handed over without a failure, to an output that cannot confirm that the
// receiving program got it all (PipeWire's JACK): not "done", but not known to have failed.
constexpr int EXIT_UNCONFIRMED = 3;

constexpr const char* SYNOPSIS =
    "usage: midi-firmware-upgrade [IMAGES_DIR]\n"
    "           open the upgrade wizard on an images folder\n"
    "       midi-firmware-upgrade --list-ports\n"
    "           list the MIDI outputs with their device numbers\n"
    "       midi-firmware-upgrade --send [--port N] [IMAGES_DIR]\n"
    "           send the upgrade data without the wizard\n"
    "       midi-firmware-upgrade --check [IMAGES_DIR]\n"
    "           check an images folder: files, keys, pictures, data\n"
    "       midi-firmware-upgrade --help\n"
    "           explain these\n"
    "       midi-firmware-upgrade --version\n"
    "           show the version\n";

constexpr const char* DETAILS =
    "\n"
    "--send reads common.txt and the upgrade data file that it names (key \"data file\")\n"
    "from IMAGES_DIR, by default the folder \"images\" beside the program (where there is\n"
    "none, the installed demo images folder), and sends the data\n"
    "to MIDI output N (default: the first output) on the schedule of the data file, as the\n"
    "wizard's sending page does. It shows the progress, then waits the end time of\n"
    "common.txt (key \"time(end)\") so that the instrument can finish before it ends.\n"
    "Ctrl-C or SIGTERM stops it between two messages; it then says how many went out.\n"
    "The language section of common.txt read follows the locale (LC_ALL, LC_MESSAGES, LANG).\n"
    "\n"
    "--check reads IMAGES_DIR as the wizard would, in both languages, without opening a window\n"
    "or a MIDI output, and prints every error (the wizard would not start, or the transfer\n"
    "would stop or send something else) and warning (it works, but probably not as meant),\n"
    "the size each picture is drawn at, and how long the data takes; exit status 1 with errors.\n"
    "\n"
    "A folder whose name starts with - is given as ./-name, or after --.\n"
    "\n"
    "Exit status: 0 done; 1 failed (the reason is printed); 2 wrong arguments;\n"
    "3 handed over whole but not confirmed (--send only): the output, a JACK port of PipeWire,\n"
    "took every byte but cannot tell whether the receiving program got them all (the reason is\n"
    "printed); 130 stopped by Ctrl-C, 143 stopped by SIGTERM (--send only): the transfer stops\n"
    "between two messages, and how far it got is printed.\n";

int ReportUsageError(std::ostream& err, const std::string& problem) {
  err << "midi-firmware-upgrade: " << problem << "\n" << SYNOPSIS;
  return EXIT_USAGE;
}

// The images folder of the command line, else the folder "images" beside the running program,
// or the installed one; nothing, said on err, when the program's folder cannot be told.
std::optional<fs::path> FindImagesFolder(const ScannedCommandLine& line, const char* pszUse, std::ostream& err) {
  if (line.imagesDir)
    return fs::path(*line.imagesDir);
  std::string reason;
  const std::optional<fs::path> programFolder = GetProgramFolder(reason);
  if (!programFolder) {
    err << "midi-firmware-upgrade: cannot find the program's own folder (" << PROGRAM_FOLDER_SOURCE << ": " << reason
        << "); name the images folder after " << pszUse << "\n";
    return std::nullopt;
  }
  return ChooseImagesFolder(*programFolder);
}

// fileName as common.txt gives it (CP932), converted with the rest of the text.
std::string CatalogueError(int nErrorID, const std::string& fileName) {
  return Cp932ToUtf8(GetErrorText(nErrorID, fileName));
}

// Reads common.txt in the current language and loads the data file into data, as start-up
// does; each file that fails is reported on err with its path and the reason.
bool LoadImagesFolder(CUpgradeData& data, const fs::path& imagesDir, std::ostream& out, std::ostream& err) {
  ImagesFolderHooks hooks;
  hooks.onProblem = [&err](const ImagesFileProblem& problem) {
    const OpenedFile& file = *problem.pOpened;
    // The catalogue's texts and the name are CP932 until the whole message is converted.
    err << "midi-firmware-upgrade: " << CatalogueError(problem.nErrorID, problem.shownName) << " (" << file.path
        << ": "
        << (problem.kind == ImagesFileKind::DATA && file.status != OpenStatus::OPEN_FAILED
                ? DescribeDataLoadFailure(*problem.pData, g_config)
                : file.reason)
        << ")\n";
    return false;
  };
  hooks.onDataLoaded = [&out](const OpenedFile& file, const CUpgradeData& data) {
    out << "Upgrade data: " << file.path << " (" << data.GetImageSize() << " bytes)\n";
  };
  CImagesFolderLoader loader(imagesDir.string(), std::move(hooks));
  if (!loader.LoadConfigFile(GetLanguage(), g_config))
    return false;
  if (GetDataFileName().empty()) {
    err << "midi-firmware-upgrade: " << (imagesDir / CONFIG_FILE_NAME).string()
        << " names no upgrade data file (key \"data file\" in the section of the current language, "
        << (IsJapanese() ? "japanese" : "english") << ")\n";
    return false;
  }
  return loader.LoadDataFile(g_config, data);
}

std::string DescribeMidiFailure(MidiResult result) {
  switch (result) {
    case MidiResult::NO_DEVICE:
      return "there is no such MIDI output (midi-firmware-upgrade --list-ports lists them)";
    case MidiResult::OPEN_FAILED:
      return "the MIDI service refused to open it";
    case MidiResult::BUSY:
      return "it is already open";
    case MidiResult::NOT_OPEN:
    case MidiResult::SEND_FAILED:
      return "the MIDI service failed while sending";
    case MidiResult::OK:
      break;
  }
  return "no failure";
}

// Shows the progress on one line, rewritten each time the position changes.
class ProgressLine {
public:
  explicit ProgressLine(std::ostream& out) : m_out(out) {}

  void Show(int nPosition) {
    if (nPosition == m_nShown)
      return;
    m_nShown = nPosition;
    m_out << "\rSending: " << std::setw(3) << nPosition << " %" << std::flush;
  }

  void End() {
    if (m_nShown >= 0)
      m_out << "\n";
  }

private:
  std::ostream& m_out;
  int m_nShown = -1;
};

// After a transfer that could not be confirmed: the output that would have been checked end
// to end, when the list has the same device on ALSA.
void ReportCheckedOutput(const std::vector<MidiDeviceEntry>& list, std::ostream& err) {
  if (const std::optional<MidiDeviceEntry> alsa = FindAlsaOutputOfSameDevice(list, g_nMidiOutDevice))
    err << "midi-firmware-upgrade: for a transfer checked end to end, send to MIDI output " << alsa->nDevice << " ("
        << alsa->name << ")\n";
  else
    err << "midi-firmware-upgrade: for a transfer checked end to end, send to the instrument's ALSA output "
           "(midi-firmware-upgrade --list-ports); a larger PipeWire quantum makes missed cycles rarer\n";
}

// Ctrl-C or SIGTERM, which --send takes as a request to stop (see main).
bool IsInterrupted() { return toolkit::InterruptionSignal() != 0; }

std::string DescribeInterruption() {
  return toolkit::InterruptionSignal() == SIGINT ? "interrupted (Ctrl-C)" : "terminated (SIGTERM)";
}

// Each line of a catalogue text as a line of the program's own.
void ReportLines(const std::string& text, std::ostream& err) {
  size_t nStart = 0;
  while (nStart < text.size()) {
    const size_t nEnd = std::min(text.find('\n', nStart), text.size());
    err << "midi-firmware-upgrade: " << text.substr(nStart, nEnd - nStart) << "\n";
    nStart = nEnd + 1;
  }
}

// A transfer stopped on request before its last message: how far it got, that the
// instrument holds an incomplete upgrade and what to do, as the wizard says it.
int ReportStoppedTransfer(const CSysExSender& sender, const TransferResult& result, std::ostream& err) {
  const TrackSysExTotals totals = sender.CountSysEx();
  err << "midi-firmware-upgrade: " << DescribeInterruption() << "\n";
  ReportLines(GetTransferStoppedText(result.nMessages, totals.nMessages, result.nBytes, totals.nBytes, LANGUAGE_ENGLISH),
              err);
  return toolkit::InterruptedExitStatus();
}

int ListPorts(std::ostream& out, std::ostream& err, const std::function<MidiOut&()>& getMidiOut) {
  const std::vector<MidiDeviceEntry> list = BuildDeviceList(getMidiOut());
  if (list.empty())
    err << "midi-firmware-upgrade: no MIDI outputs found (no ALSA sequencer ports, no running JACK server with MIDI inputs)\n";
  for (const MidiDeviceEntry& entry : list)
    out << std::setw(3) << entry.nDevice << "  " << entry.name << "\n";
  return EXIT_DONE;
}

int SendUpgrade(const ScannedCommandLine& line, std::ostream& out, std::ostream& err,
                const std::function<MidiOut&()>& getMidiOut, TransferClock& clock) {
  const std::optional<fs::path> imagesDir = FindImagesFolder(line, "--send", err);
  if (!imagesDir)
    return EXIT_FAILED;

  SetLanguage(-1);
  // A data object of this run only: the status of a failed load then tells its reason.
  auto pData = std::make_unique<CUpgradeData>();
  if (!LoadImagesFolder(*pData, *imagesDir, out, err))
    return EXIT_FAILED;
  auto pSender = std::make_unique<CSysExSender>(*pData);

  MidiOut& midiOut = getMidiOut();
  const std::vector<MidiDeviceEntry> list = BuildDeviceList(midiOut);
  g_nMidiOutDevice = line.nPort.value_or(MIDI_MAPPER);
  const uint32_t nShownDevice = line.nPort.value_or(0);
  const std::string outputName = "MIDI output " + std::to_string(nShownDevice) + " (" +
                                 midiOut.GetOutputName(nShownDevice).value_or("none") + ")";
  out << "Sending to " << outputName << "\n";
  const CTransferPriority priority;
  out << priority.Describe() << "\n";

  ProgressLine progress(out);
  const TransferResult result = pSender->SendUpgradeData(
      midiOut, clock, [&progress](int nPosition) { progress.Show(nPosition); }, IsInterrupted);
  progress.End();
  if (result.output != MidiResult::OK) {
    err << "midi-firmware-upgrade: " << outputName << ": "
        << (result.reason.kind == MidiReasonKind::NONE ? DescribeMidiFailure(result.output)
                                                       : DescribeMidiReason(result.reason, LANGUAGE_ENGLISH))
        << "\n";
    if (result.output == MidiResult::SEND_FAILED)
      err << "midi-firmware-upgrade: stopped after " << result.nMessages << " whole System Exclusive messages (" << result.nBytes
          << " bytes handed over); the instrument may have received only part of the data\n";
    return EXIT_FAILED;
  }
  if (result.bStopped)
    return ReportStoppedTransfer(*pSender, result, err);
  const bool bConfirmed = result.unconfirmed.kind == MidiReasonKind::NONE;
  if (bConfirmed) {
    out << "Sent " << result.nMessages << " System Exclusive messages (" << result.nBytes << " bytes).\n";
  } else {
    out << "Handed over " << result.nMessages << " System Exclusive messages (" << result.nBytes
        << " bytes), not confirmed.\n";
    err << "midi-firmware-upgrade: " << outputName << ": " << DescribeMidiReason(result.unconfirmed, LANGUAGE_ENGLISH) << "\n";
    ReportCheckedOutput(list, err);
  }
  if (!result.bWholeTrack) {
    err << "midi-firmware-upgrade: " << Cp932ToUtf8(GetDataFileName())
        << ": the first track holds an event that is malformed or runs past its end; the rest was not sent\n";
    return EXIT_FAILED;
  }
  if (result.nMessages == 0) {
    err << "midi-firmware-upgrade: " << Cp932ToUtf8(GetDataFileName())
        << ": the data holds no System Exclusive message for the walk to send; nothing was sent\n";
    return EXIT_FAILED;
  }
  if (const int32_t nSeconds = GetEndWaitSeconds(); nSeconds > 0)
    out << "Waiting " << nSeconds << " s for the instrument to finish (time(end) of common.txt)...\n" << std::flush;
  if (!WaitForEndTime(clock, clock.Now(), IsInterrupted)) {
    err << "midi-firmware-upgrade: " << DescribeInterruption()
        << " while the instrument was finishing; every message was sent, and the instrument's display shows "
           "whether the upgrade succeeded\n";
    return toolkit::InterruptedExitStatus();
  }
  out << "Done. The instrument's display shows whether the upgrade succeeded.\n";
  return bConfirmed ? EXIT_DONE : EXIT_UNCONFIRMED;
}

// upgrade --check [--] [IMAGES_DIR]: the report on standard output.
int CheckImages(const ScannedCommandLine& line, std::ostream& out, std::ostream& err,
                const TextMeasureSource& getTextMeasure) {
  const std::optional<fs::path> imagesDir = FindImagesFolder(line, "--check", err);
  if (!imagesDir)
    return EXIT_FAILED;
  const ImagesCheckReport report = CheckImagesFolder(imagesDir->string(), getTextMeasure());
  PrintImagesCheckReport(report, out);
  return GetImagesCheckStatus(report);
}

}  // namespace

std::optional<int> RunMidiCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                      const std::function<MidiOut&()>& getMidiOut, TransferClock& clock,
                                      const TextMeasureSource& getTextMeasure) {
  const ScannedCommandLine line = ScanCommandLine(args);
  // For the wizard too: an option of another version must not be taken for its images folder.
  if (line.problem)
    return ReportUsageError(err, *line.problem);
  switch (line.mode) {
    case CommandMode::HELP:
      out << SYNOPSIS << DETAILS;
      return EXIT_DONE;
    case CommandMode::VERSION:
      out << "midi-firmware-upgrade (MIDI data toolkit) " TOOLKIT_VERSION "\n";
      return EXIT_DONE;
    case CommandMode::LIST_PORTS:
      return ListPorts(out, err, getMidiOut);
    case CommandMode::SEND:
      return SendUpgrade(line, out, err, getMidiOut, clock);
    case CommandMode::CHECK:
      return CheckImages(line, out, err, getTextMeasure);
    case CommandMode::WIZARD:
      break;
  }
  return std::nullopt;
}

std::optional<int> RunMidiCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                      const TextMeasureSource& getTextMeasure) {
  std::unique_ptr<MidiOut> pSystem;
  SteadyTransferClock clock;
  return RunMidiCommandLine(
      args, out, err,
      [&pSystem]() -> MidiOut& {
        if (!pSystem)
          pSystem = CreateSystemMidiOut();
        return *pSystem;
      },
      clock, getTextMeasure);
}
