// CP932 texts shown and used as file names: double-byte characters whose trail byte is 5C
// (a backslash in ASCII), half-width katakana, and bytes that are no character.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "model/cp932.h"

namespace {

struct Cp932Case {
    const char* name;
    std::string cp932;
    std::string utf8;
    std::optional<std::size_t> nFirstBad;  // the first byte that forms no character
};

std::ostream& operator<<(std::ostream& os, const Cp932Case& c) { return os << c.name; }

const Cp932Case kTexts[] = {
    {"Ascii", "QX-9 V2.0\n", "QX-9 V2.0\n"},
    {"TrailByte5C", "\x83\x5C\x83\x74\x83\x67 \x95\x5C\x8E\xA6 \x94\x5C", "ソフト 表示 能"},
    {"HalfWidthKatakana", "\xB1\xB2\xB3\xDE", "ｱｲｳﾞ"},
    {"MixedWidths", "\xB6\xB0\xC4\xDE\x82\xCC\x83\x4A\x81\x5B\x83\x68", "ｶｰﾄﾞのカード"},
    {"FullWidthSpace", "\x8C\xBB\x8D\xDD\x81\x40\x91\x49", "現在　選"},
    {"BackslashStaysABackslash", "a\\b", "a\\b"},
    {"IncompleteCharacterAtTheEnd", "ab\x83", "ab\xEF\xBF\xBD", 2},
    {"ByteThatIsNoCharacter", "a\x80" "b", "a\xEF\xBF\xBD" "b", 1},
    // A lead byte before a space: the space cannot be its trail byte.
    {"LeadByteBeforeASpace", "DTM\x83 V2", "DTM\xEF\xBF\xBD V2", 3},
    {"EveryByteThatIsNoCharacter", "\x80\xA0\xFD\xFE\xFF",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 0},
    {"Empty", "", ""},
};

class Cp932Text : public testing::TestWithParam<Cp932Case> {};

TEST_P(Cp932Text, ConvertsToUtf8) { EXPECT_EQ(Cp932ToUtf8(GetParam().cp932), GetParam().utf8); }

TEST_P(Cp932Text, FindsTheFirstByteOfNoCharacter) { EXPECT_EQ(FindNonCp932Byte(GetParam().cp932), GetParam().nFirstBad); }

INSTANTIATE_TEST_SUITE_P(Cases, Cp932Text, testing::ValuesIn(kTexts),
                         [](const testing::TestParamInfo<Cp932Case>& info) {
                             return std::string(info.param.name);
                         });

TEST(Cp932Text, LongTextConvertsWhole) {
    std::string cp932, utf8;
    for (int i = 0; i < 500; ++i) {
        cp932 += "\x95\x5C\xB1";
        utf8 += "表ｱ";
    }
    EXPECT_EQ(Cp932ToUtf8(cp932), utf8);
}

TEST(Cp932FileName, BackslashSeparatesFoldersButTrailBytesStay) {
    // 表示\ソフト.bmp: the 5C bytes of 表 and ソ belong to their characters.
    EXPECT_EQ(Cp932FileNameToPath("\x95\x5C\x8E\xA6\\\x83\x5C\x83\x74\x83\x67.bmp"),
              "表示/ソフト.bmp");
    EXPECT_EQ(Cp932FileNameToPath("fig\\sub\\\xB1.bmp"), "fig/sub/ｱ.bmp");
}

}  // namespace
