// upgrade's set-up tests and the tests of its Windows platform layers, built for Windows
// (upgrade_windows_tests.exe) and run under Wine, once in each language the system may have.
#include "program_process.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "wine_environment.h"

namespace {

struct LanguageCase {
  const char* name;
  const char* lang;      // the Unix locale Wine takes the system's language from
  const char* expected;  // DetectSystemLanguage: 0 Japanese, 1 English
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class WineUnitTest : public WineTest<LanguageCase> {};

TEST_P(WineUnitTest, WindowsTestsPassUnderWine) {
  const LanguageCase& language = GetParam();
  const std::filesystem::path log = kWineTestsFolder / (std::string("unit-") + language.name + ".log");
  setenv("LANG", language.lang, 1);
  setenv("EXPECTED_SYSTEM_LANGUAGE", language.expected, 1);
  const int nStatus =
      RunProgram({"wine", (kWindowsBuild / "tools/windows/tests/upgrade_windows_tests.exe").string()}, log);
  setenv("LANG", "C.UTF-8", 1);
  unsetenv("EXPECTED_SYSTEM_LANGUAGE");
  EXPECT_EQ(nStatus, 0) << ReadText(log);
  EXPECT_NE(ReadText(log).find("[  PASSED  ]"), std::string::npos) << ReadText(log);
}

INSTANTIATE_TEST_SUITE_P(Languages, WineUnitTest,
                         testing::Values(LanguageCase{"english", "C.UTF-8", "1"},
                                         LanguageCase{"japanese", "ja_JP.UTF-8", "0"}),
                         [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

}  // namespace
