// The command-line uses of upgrade over a recording output and a fake clock: which
// arguments are ours, the port list, a whole --send of an images folder, and the message and
// exit status of each way it can fail.
#include "app/midi_command_line.h"
#include "midi/midi_device_list.h"
#include "model/message_catalogue.h"
#include "model/upgrade_config.h"
#include "transmit_data_maker.h"
#include "transmit_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <sstream>

namespace {

using namespace transmit_data;
using namespace transmit_test;
namespace fs = std::filesystem;

// --check measures the page font, which needs Qt; the runs here end before it would (a wrong
// command line), so asking for the measure is a failure.
class CUnusedTextMeasure final : public CTextMeasure {
public:
  DialogBaseUnits GetBaseUnits() const override { return {1, 1}; }
  int GetLineHeight() const override { return 1; }
  int GetWrappedHeight(const std::string&, int) const override { return 0; }
};

class UpgradeCommandLine : public testing::Test {
protected:
  void SetUp() override {
    if (const char* pszOld = std::getenv("LC_ALL"))
      m_oldLocale = pszOld;
    setenv("LC_ALL", "C", 1);
    m_dir = fs::path(testing::TempDir()) /
            ("transmit_cli_" + std::to_string(getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_out.m_names = {"JACK: synth:in", "JACK: capture:in"};
  }

  void TearDown() override {
    if (m_oldLocale)
      setenv("LC_ALL", m_oldLocale->c_str(), 1);
    else
      unsetenv("LC_ALL");
    fs::remove_all(m_dir);
    g_config = UpgradeConfig{};
    g_nMidiOutDevice = MIDI_MAPPER;
    SetLanguage(LANGUAGE_ENGLISH);
  }

  std::optional<int> Run(const std::vector<std::string>& args) {
    m_stdout.str("");
    m_stderr.str("");
    return RunMidiCommandLine(args, m_stdout, m_stderr, [this]() -> MidiOut& {
      ++m_nOutputsAsked;
      return m_out;
    }, m_clock, []() -> const CTextMeasure& {
      ADD_FAILURE() << "the page font was measured";
      static const CUnusedTextMeasure unused;
      return unused;
    });
  }

  void WriteText(const std::string& name, const std::string& text) {
    ASSERT_TRUE(WriteFile((m_dir / name).string(), Bytes(text.begin(), text.end())));
  }

  // An images folder with common.txt (time(end) 2 s) and a data file of three messages.
  void WriteImagesFolder() {
    WriteText("common.txt", MakeDemoConfig("upgrade.mid", 2));
    const Bytes track = [] {
      Bytes events;
      for (const Bytes& event : {SysExEvent(0, SysExData(10)), SysExEvent(96, SysExData(600)),
                                 SysExEvent(96, SysExData(20)), EndOfTrackEvent(0)})
        events.insert(events.end(), event.begin(), event.end());
      return events;
    }();
    ASSERT_TRUE(WriteFile((m_dir / "upgrade.mid").string(), MidiFile(track)));
  }

  // Run, but a run that waits on a named pipe of the images folder is let go after a time
  // limit (a writer opens and closes each pipe) and fails the test instead of stopping it.
  std::optional<int> RunWithTimeLimit(const std::vector<std::string>& args) {
    std::future<std::optional<int>> result = std::async(std::launch::async, [&] { return Run(args); });
    if (result.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
      ADD_FAILURE() << "still running after 20 s: waiting on a named pipe?";
      for (const fs::directory_entry& entry : fs::directory_iterator(m_dir)) {
        if (entry.is_fifo()) {
          const int fd = open(entry.path().c_str(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0)
            close(fd);
        }
      }
    }
    return result.get();
  }

  std::optional<std::string> m_oldLocale;
  fs::path m_dir;
  FakeClock m_clock;
  RecordingMidiOut m_out{m_clock};
  int m_nOutputsAsked = 0;
  std::ostringstream m_stdout;
  std::ostringstream m_stderr;
};

TEST_F(UpgradeCommandLine, ArgumentsThatAreNotOursOpenTheWizard) {
  EXPECT_EQ(Run({}), std::nullopt);
  EXPECT_EQ(Run({"-platform", "offscreen"}), std::nullopt);
  EXPECT_EQ(m_nOutputsAsked, 0);
  EXPECT_EQ(m_stdout.str() + m_stderr.str(), "");
}

// Which command lines open the wizard (nothing) and which are wrong (2, with the usage on
// standard error and nothing on standard output). Qt's own options are the wizard's too.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<int> expected;
  const char* pszUnknown;  // the option the message names, for 2
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class UpgradeCommandLineOptions : public UpgradeCommandLine, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(UpgradeCommandLineOptions, UnknownOptionsAreAWrongCommandLine) {
  const CommandLineCase& c = GetParam();
  EXPECT_EQ(Run(c.args), c.expected);
  EXPECT_EQ(m_nOutputsAsked, 0);
  EXPECT_EQ(m_stdout.str(), "");
  if (c.expected) {
    EXPECT_EQ(m_stderr.str().rfind(std::string("midi-firmware-upgrade: unknown option ") + c.pszUnknown + "\nusage: ", 0), 0u)
        << m_stderr.str();
  } else {
    EXPECT_EQ(m_stderr.str(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, UpgradeCommandLineOptions,
    testing::Values(
        CommandLineCase{"Folder", {"my-images"}, std::nullopt, ""},
        CommandLineCase{"DashedFolderAfterTwoDashes", {"--", "-images"}, std::nullopt, ""},
        CommandLineCase{"DashedFolderAsRelativePath", {"./-images"}, std::nullopt, ""},
        CommandLineCase{"QtPlatformAndFolder", {"-platform", "offscreen", "my-images"}, std::nullopt, ""},
        CommandLineCase{"QtOptionsWithTwoDashesAndEquals", {"--reverse", "-style=Fusion", "my-images"}, std::nullopt,
                        ""},
        CommandLineCase{"OptionOfANewerVersion", {"--bogus"}, 2, "--bogus"},
        CommandLineCase{"SingleDash", {"-"}, 2, "-"},
        CommandLineCase{"OptionAfterTheFolder", {"my-images", "-x"}, 2, "-x"},
        CommandLineCase{"OptionAfterQtsOption", {"-platform", "offscreen", "--bogus"}, 2, "--bogus"},
        CommandLineCase{"CheckWithAnOption", {"--check", "--all"}, 2, "--all"},
        CommandLineCase{"SendWithAnOption", {"--send", "--fast"}, 2, "--fast"}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

TEST_F(UpgradeCommandLine, SendTakesADashedFolderAfterTwoDashes) {
  const fs::path dir = fs::temp_directory_path() / ("-images-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The folder has no common.txt: the run fails on it, which shows it was taken as the folder.
  EXPECT_EQ(Run({"--send", "--", dir.string()}), 1);
  EXPECT_NE(m_stderr.str().find("Common.txt"), std::string::npos) << m_stderr.str();
  fs::remove_all(dir);
}

TEST_F(UpgradeCommandLine, HelpExplainsBothUsesWithoutLookingForOutputs) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(m_stdout.str().find("upgrade --list-ports"), std::string::npos);
  EXPECT_NE(m_stdout.str().find("upgrade --send [--port N] [IMAGES_DIR]"), std::string::npos);
  EXPECT_NE(m_stdout.str().find("time(end)"), std::string::npos);
  EXPECT_EQ(m_nOutputsAsked, 0);
}

TEST_F(UpgradeCommandLine, VersionNamesTheProgramAndItsVersion) {
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_TRUE(std::regex_match(m_stdout.str(), std::regex(R"(midi-firmware-upgrade \(MIDI data toolkit\) \d+\.\d+\.\d+\n)")))
      << m_stdout.str();
  EXPECT_EQ(m_stderr.str(), "");
  EXPECT_EQ(m_nOutputsAsked, 0);
}

TEST_F(UpgradeCommandLine, ListPortsPrintsEachOutputWithItsNumber) {
  EXPECT_EQ(Run({"--list-ports"}), 0);
  EXPECT_EQ(m_stdout.str(), "  0  JACK: synth:in\n  1  JACK: capture:in\n");

  m_out.m_names.clear();
  EXPECT_EQ(Run({"--list-ports"}), 0);
  EXPECT_EQ(m_stdout.str(), "");
  EXPECT_NE(m_stderr.str().find("no MIDI outputs found"), std::string::npos);
}

struct UsageCase {
  const char* pszName;
  std::vector<std::string> args;
  const char* pszProblem;
};

void PrintTo(const UsageCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class UpgradeCommandLineUsage : public UpgradeCommandLine, public testing::WithParamInterface<UsageCase> {};

TEST_P(UpgradeCommandLineUsage, WrongArgumentsExitWithTwo) {
  EXPECT_EQ(Run(GetParam().args), 2);
  EXPECT_NE(m_stderr.str().find(GetParam().pszProblem), std::string::npos) << m_stderr.str();
  EXPECT_TRUE(m_out.m_calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeCommandLineUsage,
    testing::Values(UsageCase{"PortWithoutNumber", {"--send", "--port"}, "--port needs a device number"},
                    UsageCase{"PortNotANumber", {"--send", "--port", "1x"}, "not \"1x\""},
                    UsageCase{"PortTwice", {"--send", "--port", "1", "--port", "2"}, "given twice"},
                    UsageCase{"UnknownOption", {"--send", "--fast"}, "unknown option --fast"},
                    UsageCase{"TwoFolders", {"--send", "a", "b"}, "only one images folder"},
                    UsageCase{"ListPortsWithArguments", {"--list-ports", "1"}, "takes no arguments"},
                    UsageCase{"TwoFoldersForTheWizard", {"a", "-platform", "offscreen", "b"}, "only one images folder"},
                    UsageCase{"EmptyFolderToCheck", {"--check", ""}, "the images folder's name is empty"},
                    UsageCase{"EmptyFolderToSend", {"--send", "--", ""}, "the images folder's name is empty"},
                    UsageCase{"EmptyFolderForTheWizard", {""}, "the images folder's name is empty"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.pszName); });

TEST_F(UpgradeCommandLine, SendTransmitsTheImagesFolderLikeTheWizard) {
  WriteImagesFolder();
  EXPECT_EQ(Run({"--send", "--port", "1", m_dir.string()}), 0) << m_stderr.str();

  EXPECT_EQ(g_nMidiOutDevice, 1u);
  EXPECT_EQ(m_out.m_calls.front(), "open 1");
  EXPECT_EQ(m_out.m_calls.back(), "close");
  ASSERT_EQ(m_out.m_sent.size(), 4u);  // 11, then 512 + 89, then 21 bytes
  EXPECT_EQ(m_out.m_sent.back().nMs, 1000);
  EXPECT_EQ(m_clock.GetMs(), 3000) << "the end time of 2 s was not waited";
  const std::string out = m_stdout.str();
  EXPECT_NE(out.find("Sending to MIDI output 1 (JACK: capture:in)\nScheduling: "), std::string::npos) << out;
  EXPECT_NE(out.find("\rSending: 100 %\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Sent 3 System Exclusive messages (633 bytes)."), std::string::npos) << out;
  EXPECT_NE(out.find("Waiting 2 s"), std::string::npos) << out;
  EXPECT_EQ(m_stderr.str(), "");
}

// The text of a file of the sources, from the first line that starts with begin up to the next
// line that starts with end (or the file's end).
std::string ReadSection(const char* pszPath, const std::string& begin, const std::string& end) {
  std::ifstream file(pszPath);
  std::string text, line;
  bool bIn = false;
  while (std::getline(file, line)) {
    if (bIn && line.starts_with(end))
      break;
    bIn = bIn || line.starts_with(begin);
    if (bIn)
      text += line + "\n";
  }
  return text;
}

// Lower case, the markup of mdoc lists and Markdown left out, every run of white space one space.
std::string Normalized(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 4, ".It ") == 0) {
      i += 3;
      continue;
    }
    const char c = text[i];
    if (c == '`' || c == '*')
      continue;
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ')
        out += ' ';
      continue;
    }
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

struct ExitStatusCase {
  int nStatus;
  const char* pszWords;  // what every document says right after the number, lower case
};

void PrintTo(const ExitStatusCase& c, std::ostream* pOut) { *pOut << c.nStatus; }

class UpgradeExitStatusDocuments : public UpgradeCommandLine, public testing::WithParamInterface<ExitStatusCase> {};

// Every exit status that upgrade can give is listed in --help, the manual page and the
// README's upgrade section, each in the same words.
TEST_P(UpgradeExitStatusDocuments, EveryDocumentListsTheStatusInTheSameWords) {
  ASSERT_EQ(Run({"--help"}), 0);
  const std::string help = m_stdout.str();
  const std::pair<const char*, std::string> documents[] = {
      {"--help", help.substr(help.find("Exit status"))},
      {"the manual page", ReadSection(UPGRADE_MAN_PAGE, ".Sh EXIT STATUS", ".Sh ")},
      {"the README", ReadSection(TOOLKIT_README, "## upgrade", "## ")}};
  const std::string expected = std::to_string(GetParam().nStatus) + " " + GetParam().pszWords;
  for (const auto& [pszName, text] : documents) {
    ASSERT_FALSE(text.empty()) << pszName;
    EXPECT_NE(Normalized(text).find(expected), std::string::npos) << pszName << " lacks \"" << expected << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(Statuses, UpgradeExitStatusDocuments,
                         testing::Values(ExitStatusCase{0, "done"}, ExitStatusCase{1, "failed (the reason is printed)"},
                                         ExitStatusCase{2, "wrong arguments"},
                                         ExitStatusCase{3, "handed over whole but not confirmed"},
                                         ExitStatusCase{130, "stopped by ctrl-c"},
                                         ExitStatusCase{143, "stopped by sigterm"}),
                         [](const auto& info) { return std::to_string(info.param.nStatus); });

// The --send examples of the manual page and the README run as written on a machine whose
// only MIDI output is number 0, with the images folder of the example made here.
TEST_F(UpgradeCommandLine, SendExamplesOfTheDocumentsRunWithOneOutput) {
  WriteImagesFolder();
  m_out.m_names = {"JACK: synth:in"};
  std::vector<std::string> examples;
  for (const std::string& text : {ReadSection(UPGRADE_MAN_PAGE, ".Sh EXAMPLES", ".Sh "),
                                  ReadSection(TOOLKIT_README, "## upgrade", "## ")}) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      for (const std::string command : {"$ midi-firmware-upgrade --send", "./run upgrade --send"})
        if (line.find(command) != std::string::npos && line.find(command) < 4)
          examples.push_back(line.substr(line.find("--send"), line.find('#') - line.find("--send")));
    }
  }
  ASSERT_GE(examples.size(), 2u) << "no --send examples found";
  for (const std::string& example : examples) {
    std::istringstream words(example);
    std::vector<std::string> args;
    bool bFolder = false;
    for (std::string word; words >> word;) {
      const bool bIsFolder = !word.starts_with("-") && (args.empty() || args.back() != "--port");
      bFolder = bFolder || bIsFolder;
      args.push_back(bIsFolder ? m_dir.string() : word);
    }
    if (!bFolder)  // the default folder, beside the program
      args.push_back(m_dir.string());
    EXPECT_EQ(Run(args), 0) << example << ": " << m_stderr.str();
    // The recording output opens any number; the system's opens only those it lists.
    EXPECT_TRUE(g_nMidiOutDevice == MIDI_MAPPER || g_nMidiOutDevice < m_out.CountOutputs())
        << example << ": there is no MIDI output " << g_nMidiOutDevice << " here";
  }
}

// An output that took everything but cannot confirm delivery (PipeWire's JACK): the run sends
// and waits as usual, but says "handed over, not confirmed" instead of "Sent", names the ALSA
// output of the same device where the list has one, and exits 3 for scripts to tell apart.
struct UnconfirmedCase {
  const char* pszName;
  std::vector<std::string> names;  // the outputs; the transfer goes to the first
  const char* pszAdvice;           // the last line on standard error
};

void PrintTo(const UnconfirmedCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class UpgradeCommandLineUnconfirmed : public UpgradeCommandLine,
                                      public testing::WithParamInterface<UnconfirmedCase> {};

TEST_P(UpgradeCommandLineUnconfirmed, SendSaysHandedOverAndExitsThree) {
  WriteImagesFolder();
  m_out.m_names = GetParam().names;
  m_out.m_unconfirmedReason = {MidiReasonKind::PIPEWIRE_UNCONFIRMED};
  EXPECT_EQ(Run({"--send", "--port", "0", m_dir.string()}), 3) << m_stderr.str();
  EXPECT_EQ(m_out.m_sent.size(), 4u);
  EXPECT_EQ(m_clock.GetMs(), 3000) << "the end time of 2 s was not waited";
  const std::string out = m_stdout.str();
  EXPECT_EQ(out.find("Sent "), std::string::npos) << out;
  EXPECT_NE(out.find("Handed over 3 System Exclusive messages (633 bytes), not confirmed.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Done."), std::string::npos) << out;
  EXPECT_EQ(m_stderr.str(), "midi-firmware-upgrade: MIDI output 0 (" + GetParam().names[0] +
                                "): PipeWire took the data over but cannot confirm that the receiving program got "
                                "every byte (it tells no sender when a receiver misses its cycles)\n" +
                                GetParam().pszAdvice);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UpgradeCommandLineUnconfirmed,
    testing::Values(
        UnconfirmedCase{"AlsaOutputOfTheSameDevice",
                        {"JACK (PipeWire): Midi-Bridge:UM-2:(playback_0) UM-2 MIDI 1", "ALSA: UM-2 MIDI 2 (24:1)",
                         "ALSA: UM-2 MIDI 1 (24:0)"},
                        "midi-firmware-upgrade: for a transfer checked end to end, send to MIDI output 2 (ALSA: UM-2 MIDI 1 (24:0))\n"},
        UnconfirmedCase{"NoAlsaOutput",
                        {"JACK (PipeWire): capture:in"},
                        "midi-firmware-upgrade: for a transfer checked end to end, send to the instrument's ALSA "
                        "output (midi-firmware-upgrade --list-ports); a larger PipeWire quantum makes missed cycles rarer\n"}),
    [](const testing::TestParamInfo<UnconfirmedCase>& info) { return std::string(info.param.pszName); });

TEST_F(UpgradeCommandLine, SendWithoutPortUsesTheFirstOutput) {
  WriteImagesFolder();
  EXPECT_EQ(Run({"--send", m_dir.string()}), 0) << m_stderr.str();
  EXPECT_EQ(m_out.m_calls.front(), "open 4294967295");
  EXPECT_NE(m_stdout.str().find("MIDI output 0 (JACK: synth:in)"), std::string::npos);
}

struct FailureCase {
  const char* pszName;
  std::string config;  // common.txt, or nothing written when empty
  Bytes data;          // upgrade.mid, not written when it holds only 0xFF
  std::vector<std::string> messageParts;
  std::function<void(const fs::path&)> prepare = {};  // more in the images folder
};

void PrintTo(const FailureCase& c, std::ostream* pOut) { *pOut << c.pszName; }

const std::string CONFIG = MakeDemoConfig("upgrade.mid", 0);

void MakeNamedPipe(const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }
const Bytes GOOD_DATA = MidiFile(SysExEvent(0, SysExData(10)));
const Bytes NO_FILE = {0xFF};

Bytes WithFormat(uint8_t format, Bytes file) {
  file[9] = format;  // the low byte of the header's format word
  return file;
}

class UpgradeCommandLineFailure : public UpgradeCommandLine, public testing::WithParamInterface<FailureCase> {};

// Each failure names the file and the reason and exits with 1; a failure before the
// transmission sends nothing.
TEST_P(UpgradeCommandLineFailure, ReportsTheFileAndTheReason) {
  if (!GetParam().config.empty())
    WriteText("common.txt", GetParam().config);
  if (GetParam().data != NO_FILE) {
    ASSERT_TRUE(WriteFile((m_dir / "upgrade.mid").string(), GetParam().data));
  }
  if (GetParam().prepare)
    GetParam().prepare(m_dir);

  EXPECT_EQ(RunWithTimeLimit({"--send", m_dir.string()}), 1);
  for (const std::string& part : GetParam().messageParts)
    EXPECT_NE(m_stderr.str().find(part), std::string::npos) << "missing \"" << part << "\" in: " << m_stderr.str();
  if (std::string(GetParam().pszName) != "MalformedTrack") {
    EXPECT_TRUE(m_out.m_sent.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeCommandLineFailure,
    testing::Values(
        FailureCase{"NoCommonTxt", "", GOOD_DATA, {"\"Common.txt\" file not found.", "common.txt: No such file"}},
        FailureCase{"NoDataFile", CONFIG, NO_FILE, {"\"upgrade.mid\" file not found.", "upgrade.mid: no such file"}},
        FailureCase{"EmptyDataFile", CONFIG, {}, {"Failed to open \"upgrade.mid\" file.", "the file is empty"}},
        FailureCase{"WrongContainer", "language\tenglish\ndata file\tupgrade.mid\n", GOOD_DATA,
                    {"Failed to open \"upgrade.mid\" file.", "the file starts with \"MThd\", not \"NZem\""}},
        // A file that starts as it must is refused for the field that is wrong.
        FailureCase{"HeaderOfFormat3", CONFIG, WithFormat(3, GOOD_DATA),
                    {"Failed to open \"upgrade.mid\" file.", "the header gives format 3; only 0, 1 and 2 are read"}},
        // A walk that meets no System Exclusive message sends nothing: no upgrade took place.
        FailureCase{"NoSystemExclusiveMessage", CONFIG, MidiFile(EndOfTrackEvent(0)),
                    {"midi-firmware-upgrade: upgrade.mid: the data holds no System Exclusive message for the walk to send; "
                     "nothing was sent"}},
        FailureCase{"NoDataFileKey", "language\tenglish\ndata\tSMF\n", GOOD_DATA,
                    {"names no upgrade data file", "\"data file\""}},
        FailureCase{"OnlyTheOtherLanguagesSection", "language\tjapanese\ndata\tSMF\ndata file\tupgrade.mid\n", GOOD_DATA,
                    {"names no upgrade data file", "english"}},
        FailureCase{"MalformedTrack", CONFIG, MidiFile({0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0xF8}),
                    {"upgrade.mid: the first track holds an event that is malformed"}},
        // A named pipe is no file: it cannot be opened, and nothing waits for a writer.
        FailureCase{"CommonTxtIsANamedPipe", "", GOOD_DATA,
                    {"Failed to open \"Common.txt\" file.", "common.txt: a named pipe"},
                    [](const fs::path& dir) { MakeNamedPipe(dir / "common.txt"); }},
        FailureCase{"DataFileIsANamedPipe", CONFIG, NO_FILE,
                    {"Failed to open \"upgrade.mid\" file.", "upgrade.mid: a named pipe"},
                    [](const fs::path& dir) { MakeNamedPipe(dir / "upgrade.mid"); }},
        // The wizard's own message for the same folder.
        FailureCase{"CommonTxtIsAFolder", "", GOOD_DATA, {"Failed to open \"Common.txt\" file."},
                    [](const fs::path& dir) { fs::create_directory(dir / "common.txt"); }},
        // "絵データ.mid" in the Japanese code page, as common.txt holds it: named as it is.
        FailureCase{"DataFileWithAJapaneseNameMissing",
                    "language\tenglish\ndata\tSMF\ndata file\t\x8A\x47\x83\x66\x81\x5B\x83\x5E.mid\n", GOOD_DATA,
                    {"\"絵データ.mid\" file not found.", "絵データ.mid: no such file"}},
        // Two entries that differ from the configured name in case only: neither is taken.
        FailureCase{"DataFileInTwoOtherCases", CONFIG, NO_FILE, {"\"upgrade.mid\" file not found."},
                    [](const fs::path& dir) {
                      for (const char* pszName : {"UPGRADE.MID", "Upgrade.mid"})
                        ASSERT_TRUE(WriteFile((dir / pszName).string(), GOOD_DATA));
                    }}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.pszName); });

// common.txt and the data file of an images folder made where file names ignore case.
TEST_F(UpgradeCommandLine, SendFindsFilesNamedInAnotherCase) {
  WriteImagesFolder();
  fs::rename(m_dir / "common.txt", m_dir / "COMMON.TXT");
  WriteText("COMMON.TXT", MakeDemoConfig("UPGRADE.MID", 0));
  EXPECT_EQ(Run({"--send", m_dir.string()}), 0) << m_stderr.str();
  EXPECT_EQ(m_out.m_sent.size(), 4u);
  EXPECT_NE(m_stdout.str().find("/upgrade.mid ("), std::string::npos) << m_stdout.str();
}

// A malformed track is sent up to its bad event.
TEST_F(UpgradeCommandLine, MalformedTrackSendsWhatComesBeforeTheBadEvent) {
  WriteText("common.txt", CONFIG);
  ASSERT_TRUE(WriteFile((m_dir / "upgrade.mid").string(), MidiFile({0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0xF8})));
  EXPECT_EQ(Run({"--send", m_dir.string()}), 1);
  ASSERT_EQ(m_out.m_sent.size(), 1u);
  EXPECT_EQ(m_out.m_sent[0].bytes, (Bytes{0xF0, 0x01, 0xF7}));
}

TEST_F(UpgradeCommandLine, OutputThatCannotBeOpenedIsReported) {
  WriteImagesFolder();
  m_out.m_openResult = MidiResult::NO_DEVICE;
  EXPECT_EQ(Run({"--send", "--port", "7", m_dir.string()}), 1);
  EXPECT_NE(m_stderr.str().find("MIDI output 7 (none): there is no such MIDI output"), std::string::npos)
      << m_stderr.str();
  EXPECT_TRUE(m_out.m_sent.empty());
  EXPECT_EQ(m_clock.GetMs(), 0) << "a failed open should not wait the end time";
}

// A failure part-way stops the transfer at once (no end wait), ends the progress line, names
// the output and the reason, and never claims that the data was sent.
TEST_F(UpgradeCommandLine, SendStopsAtTheFirstFailureWithTheOutputAndTheReason) {
  WriteImagesFolder();  // messages due at 0, 500 and 1000 ms
  m_out.m_nFaultAtMs = 700;
  m_out.m_failureReason = {MidiReasonKind::CONNECTION_REMOVED, "capture:in"};
  EXPECT_EQ(Run({"--send", "--port", "1", m_dir.string()}), 1);
  EXPECT_LE(m_clock.GetMs(), 800) << "the failure was noticed late, or the end time was waited";
  const std::string out = m_stdout.str();
  EXPECT_EQ(out.find("Sent "), std::string::npos) << out;
  EXPECT_EQ(out.find("100 %"), std::string::npos) << out;
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n') << "the progress line was not ended";
  EXPECT_NE(m_stderr.str().find("upgrade: MIDI output 1 (JACK: capture:in): the connection to capture:in was removed\n"),
            std::string::npos)
      << m_stderr.str();
  EXPECT_NE(m_stderr.str().find("stopped after 2 whole System Exclusive messages (612 bytes handed over)"),
            std::string::npos)
      << m_stderr.str();
}

TEST_F(UpgradeCommandLine, JapaneseLocaleReadsTheJapaneseSectionAndReportsInJapanese) {
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  WriteText("common.txt", "language\tjapanese\ndata\tSMF\ndata file\tmissing.mid\n"
                          "language\tenglish\ndata\tSMF\ndata file\tupgrade.mid\n");
  EXPECT_EQ(Run({"--send", m_dir.string()}), 1);
  EXPECT_NE(m_stderr.str().find("\"missing.mid\"ファイルがありません。"), std::string::npos) << m_stderr.str();
}

}  // namespace
