// The one reading of upgrade's arguments: the use the first argument names, the images folder,
// --send's port and the first thing wrong, for every use and for the wizard's own arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line_scanner.h"

namespace {

struct ScanCase {
  const char* pszName;
  std::vector<std::string> args;
  CommandMode mode;
  std::optional<std::string> imagesDir;
  std::optional<uint32_t> nPort;
  std::optional<std::string> problem;
};

void PrintTo(const ScanCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class CommandLineScan : public testing::TestWithParam<ScanCase> {};

TEST_P(CommandLineScan, ReadsTheUseItsFolderAndItsOptions) {
  const ScanCase& c = GetParam();
  const ScannedCommandLine line = ScanCommandLine(c.args);
  EXPECT_EQ(line.mode, c.mode);
  EXPECT_EQ(line.imagesDir, c.imagesDir);
  EXPECT_EQ(line.nPort, c.nPort);
  EXPECT_EQ(line.problem, c.problem);
}

const ScanCase kScans[] = {
    {"NothingOpensTheWizard", {}, CommandMode::WIZARD, std::nullopt, std::nullopt, std::nullopt},
    {"WizardFolder", {"images"}, CommandMode::WIZARD, "images", std::nullopt, std::nullopt},
    {"WizardDashedFolderAfterTwoDashes", {"--", "-images"}, CommandMode::WIZARD, "-images", std::nullopt,
     std::nullopt},
    // Only the first "--" ends the options; a second one is then the folder.
    {"SecondTwoDashesIsAFolder", {"--", "--"}, CommandMode::WIZARD, "--", std::nullopt, std::nullopt},
    {"WizardSkipsQtOptionAndItsValue", {"-platform", "offscreen", "images"}, CommandMode::WIZARD, "images",
     std::nullopt, std::nullopt},
    {"WizardSkipsQtOptionsWithEqualsOrAlone", {"--reverse", "-style=Fusion", "images"}, CommandMode::WIZARD,
     "images", std::nullopt, std::nullopt},
    {"WizardUnknownOption", {"images", "-x"}, CommandMode::WIZARD, "images", std::nullopt, "unknown option -x"},
    // A use named anywhere but first is no use.
    {"UseNamedSecondIsUnknown", {"images", "--send"}, CommandMode::WIZARD, "images", std::nullopt,
     "unknown option --send"},
    {"WizardTwoFolders", {"a", "b"}, CommandMode::WIZARD, "a", std::nullopt, "only one images folder can be given"},
    {"WizardEmptyFolder", {""}, CommandMode::WIZARD, std::nullopt, std::nullopt, "the images folder's name is empty"},
    {"HelpLooksAtNothingElse", {"--help", "--bogus", "a", "b"}, CommandMode::HELP, std::nullopt, std::nullopt,
     std::nullopt},
    {"ShortHelp", {"-h"}, CommandMode::HELP, std::nullopt, std::nullopt, std::nullopt},
    {"Version", {"--version", "x"}, CommandMode::VERSION, std::nullopt, std::nullopt, std::nullopt},
    {"ListPorts", {"--list-ports"}, CommandMode::LIST_PORTS, std::nullopt, std::nullopt, std::nullopt},
    {"ListPortsTakesNothing", {"--list-ports", "--"}, CommandMode::LIST_PORTS, std::nullopt, std::nullopt,
     "--list-ports takes no arguments"},
    {"SendWithPortAndFolder", {"--send", "--port", "3", "images"}, CommandMode::SEND, "images", 3u, std::nullopt},
    {"SendFolderBeforePort", {"--send", "images", "--port", "0"}, CommandMode::SEND, "images", 0u, std::nullopt},
    {"SendPortAfterTwoDashesIsAFolder", {"--send", "--", "--port"}, CommandMode::SEND, "--port", std::nullopt,
     std::nullopt},
    {"SendPortWithoutNumber", {"--send", "--port"}, CommandMode::SEND, std::nullopt, std::nullopt,
     "--port needs a device number"},
    {"SendPortNotANumber", {"--send", "--port", "-1"}, CommandMode::SEND, std::nullopt, std::nullopt,
     "--port needs a device number, not \"-1\""},
    {"SendPortTwice", {"--send", "--port", "1", "--port", "2"}, CommandMode::SEND, std::nullopt, 1u,
     "--port is given twice"},
    {"SendTakesNoQtOption", {"--send", "-platform"}, CommandMode::SEND, std::nullopt, std::nullopt,
     "unknown option -platform"},
    {"CheckFolder", {"--check", "--", "-images"}, CommandMode::CHECK, "-images", std::nullopt, std::nullopt},
    {"CheckTakesNoPort", {"--check", "--port", "1"}, CommandMode::CHECK, std::nullopt, std::nullopt,
     "unknown option --port"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineScan, testing::ValuesIn(kScans),
                         [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.pszName); });

}  // namespace
