#include <gtest/gtest.h>

#include "run_settings.h"

namespace stripwave {
namespace {

struct GrammarCase {
  const char* label;
  std::vector<std::string> args;
  std::string stop_line{};  // empty: the run goes on
  std::string source_name{};
  std::uint32_t sample_rate = 48000;
  std::uint32_t bytes_per_sample = 2;
  std::uint32_t samples_per_cell = 4;
};

void PrintTo(const GrammarCase& c, std::ostream* os) { *os << c.label; }

class CommandLineGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(CommandLineGrammar, GivesSettingsOrStopLine) {
  const GrammarCase& c = GetParam();
  const ParsedCommandLine parsed = ParseCommandLine(c.args);
  EXPECT_EQ(parsed.stop_line, c.stop_line);
  if (parsed.stopped()) return;
  EXPECT_EQ(parsed.settings.source_name, c.source_name);
  EXPECT_EQ(parsed.settings.sample_rate, c.sample_rate);
  EXPECT_EQ(parsed.settings.bytes_per_sample, c.bytes_per_sample);
  EXPECT_EQ(parsed.settings.samples_per_cell, c.samples_per_cell);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineGrammar,
    ::testing::Values(
        GrammarCase{"SourceThenOptions", {"song.bin", "-8bit", "-slower"}, "", "song.bin", 48000, 1, 8},
        GrammarCase{"OptionsThenSource", {"-8bit", "-slower", "song.bin"}, "", "song.bin", 48000, 1, 8},
        GrammarCase{"LaterRateWins", {"-44k", "-32k", "a"}, "", "a", 32000},
        GrammarCase{"LaterSpeedWins", {"-slowest", "-slower", "a"}, "", "a", 48000, 2, 8},
        GrammarCase{"RepeatChangesNothing", {"-44k", "-44k", "a"}, "", "a", 44100},
        GrammarCase{"SpacesAroundWordTrimmed", {"- 8bit ", "a"}, "", "a", 48000, 1},
        GrammarCase{.label = "CaseSensitive", .args = {"-8BIT", "a"}, .stop_line = "/!\\ Unknown command line option \"-8BIT\"."},
        GrammarCase{.label = "LoneHyphen", .args = {"-"}, .stop_line = "/!\\ Unknown command line option \"-\"."},
        GrammarCase{.label = "UnknownQuotedWithSpaces", .args = {"- x "}, .stop_line = "/!\\ Unknown command line option \"- x \"."},
        GrammarCase{.label = "SecondSource", .args = {"a.bin", "b.bin"}, .stop_line = "/!\\ Too many source files."},
        GrammarCase{"UnknownBeforeSecondSource", {"a.bin", "-q", "b.bin"},
                    "/!\\ Unknown command line option \"-q\"."},
        GrammarCase{"EmptyArgumentFirstLeavesNameEmpty", {"", "a.bin"}, "", "a.bin"},
        GrammarCase{.label = "EmptyArgumentAfterSource", .args = {"a.bin", ""}, .stop_line = "/!\\ Too many source files."},
        GrammarCase{"OptionsOnly", {"-44k"}, "", "", 44100},
        GrammarCase{"LongNameKeptWhole", {std::string(300, 'n')}, "", std::string(300, 'n')}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CommandLine, EveryOptionWordSetsItsField) {
  const ParsedCommandLine parsed =
      ParseCommandLine({"-longerpilot", "-noemptytrail", "-iosilence", "-gimmelist", "-gimmebins",
                        "-gimmewavs", "-nonumbers"});
  ASSERT_FALSE(parsed.stopped());
  const RunSettings& s = parsed.settings;
  EXPECT_TRUE(s.longerpilot && s.noemptytrail && s.iosilence && s.gimmelist && s.gimmebins &&
              s.gimmewavs && s.nonumbers);
  const RunSettings defaults = ParseCommandLine({"a"}).settings;
  EXPECT_FALSE(defaults.longerpilot || defaults.noemptytrail || defaults.iosilence ||
               defaults.gimmelist || defaults.gimmebins || defaults.gimmewavs || defaults.nonumbers);
}

TEST(TrimSpaces, RemovesOnlyOuterSpaces) {
  EXPECT_EQ(TrimSpaces("  8bit "), "8bit");
  EXPECT_EQ(TrimSpaces("a b"), "a b");
  EXPECT_EQ(TrimSpaces("\t8bit"), "\t8bit");
  EXPECT_EQ(TrimSpaces("   "), "");
}

class StripExtensionCases
    : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(StripExtensionCases, DropsOnlyTheLastComponentsExtension) {
  EXPECT_EQ(StripExtension(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Names, StripExtensionCases,
    ::testing::Values(std::pair<std::string, std::string>{"song.bin", "song"},
                      std::pair<std::string, std::string>{"card", "card"},
                      std::pair<std::string, std::string>{"x.y.bin", "x.y"},
                      std::pair<std::string, std::string>{"dir.d/card", "dir.d/card"},
                      std::pair<std::string, std::string>{"dir.d\\card", "dir.d\\card"},
                      std::pair<std::string, std::string>{"dir/.bin", "dir/"},
                      std::pair<std::string, std::string>{".bin", ""},
                      std::pair<std::string, std::string>{"c:card.bin", "c:card"},
                      std::pair<std::string, std::string>{"my song.bin", "my song"}));

}  // namespace
}  // namespace stripwave
