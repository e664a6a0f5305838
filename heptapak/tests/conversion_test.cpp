#include "converter.hpp"
#include "test_bytes.hpp"

#include <gtest/gtest.h>

#include <random>

namespace heptapak {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::Hex;
using testing::Repeat;

const Bytes kPlainBank = Hex("F0 7D 00 7F 00 10 20 00 3F 40 7F 80 BF C0 FF 11 22 F7");
const Bytes kPackedBank = Hex("F0 7D 00 7F 00 10 20 00 3F 40 50 7F 50 40 60 7F 60 40 70 7F 70 11 22 F7");
const Bytes kHeader = Hex("F0 7D 00 7F 00 10");

Bytes SavedOf(const Converter& converter) {
    const auto saved = converter.SavedBytes();
    return {saved.begin(), saved.end()};
}

// The bytes of a 7-bit bank as saved: the encoded bank, then zeros up to the bank size.
Bytes AsSavedPacked(const Bytes& encoded) {
    Bytes saved = encoded;
    saved.resize(kBankSize, 0);
    return saved;
}

enum class Direction { Pack, Unpack };  // Convert8To7, Convert7To8

struct ConversionCase {
    std::string name;
    Direction direction;
    Bytes input;
    std::optional<ConversionError> error;
    Bytes saved;  // what a save writes afterwards (when there is no error)
    std::vector<int> undecoded = {};
};

class ConversionTable : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTable, GivesTheDocumentedResult) {
    const ConversionCase& c = GetParam();
    Converter converter;
    converter.Load(c.input);
    const ConversionOutcome outcome =
        c.direction == Direction::Pack ? converter.Convert8To7() : converter.Convert7To8();

    ASSERT_EQ(outcome.error, c.error) << DescribeError(outcome);
    if (c.error) {
        EXPECT_FALSE(converter.HasResult());
        EXPECT_TRUE(converter.SavedBytes().empty());
        EXPECT_EQ(converter.bankLength(), static_cast<int>(c.input.size()));
        return;
    }
    EXPECT_TRUE(converter.HasResult());
    EXPECT_EQ(SavedOf(converter), c.saved);
    EXPECT_EQ(converter.bankLength(), static_cast<int>(c.saved.size()));
    std::vector<int> undecoded(outcome.undecoded.firstPositions.begin(),
                               outcome.undecoded.firstPositions.begin() +
                                   std::min(outcome.undecoded.count, UndecodedBytes::kListed));
    EXPECT_EQ(undecoded, c.undecoded);
}

// A 7-bit bank of 2436 pairs and one single encodes to exactly kBankSize bytes.
Bytes PlainBankOfEncodedLength(int pairs, bool single) {
    Bytes bank = Concat(kHeader, Repeat(0x80, pairs));
    if (single) bank.push_back(0x01);
    return Concat(bank, Hex("02 03 F7"));
}

INSTANTIATE_TEST_SUITE_P(
    Heptapak, ConversionTable,
    ::testing::Values(
        ConversionCase{"PackEncodesEveryUnitForm", Direction::Pack, kPlainBank, {}, AsSavedPacked(kPackedBank)},
        ConversionCase{"UnpackDecodesEveryUnitForm", Direction::Unpack, kPackedBank, {}, kPlainBank},
        ConversionCase{"PackCopiesTheTwoBytesBeforeTheTerminator", Direction::Pack,
                       Hex("F0 7D 00 7F 00 10 20 12 C5 9A F7"), {},
                       AsSavedPacked(Hex("F0 7D 00 7F 00 10 20 12 C5 9A F7"))},
        // C5 followed by 9A matches no rule: skipped, its place left at zero.
        ConversionCase{"UnpackSkipsAnUndecodableByte", Direction::Unpack, Hex("F0 7D 00 7F 00 10 20 12 C5 9A F7"),
                       {}, Hex("F0 7D 00 7F 00 10 20 12 00 9A F7"), {9}},
        ConversionCase{"UnpackCopiesTheByteBeforeTheTerminator", Direction::Unpack,
                       Hex("F0 7D 00 7F 00 10 20 C5 F7"), {}, Hex("F0 7D 00 7F 00 10 20 C5 F7")},
        ConversionCase{"UnpackTakesLeadBytesFrom80WithMarker50Unchanged", Direction::Unpack,
                       Hex("F0 7D 00 7F 00 10 90 50 A0 60 01 02 F7"), {},
                       Hex("F0 7D 00 7F 00 10 90 00 00 01 02 F7"), {9, 10}},
        ConversionCase{"UnpackReadsMarker50BeforeASmallByteAsOne50", Direction::Unpack,
                       Hex("F0 7D 00 7F 00 10 50 10 01 F7"), {}, Hex("F0 7D 00 7F 00 10 50 01 F7")},
        ConversionCase{"PackMissesATerminatorAtPosition8", Direction::Pack, Hex("F0 7D 00 7F 00 10 20 F7 01 02 F7"),
                       {}, AsSavedPacked(Hex("F0 7D 00 7F 00 10 20 77 70 01 02 F7"))},
        ConversionCase{"PackEndsAtTheFirstF7ItMeets", Direction::Pack, Hex("F0 7D 00 7F 00 10 20 01 02 F7 03 04 F7"),
                       {}, AsSavedPacked(Hex("F0 7D 00 7F 00 10 20 01 02 F7"))},
        ConversionCase{"PackFillsTheBankSizeExactly", Direction::Pack, PlainBankOfEncodedLength(2436, true), {},
                       [] {
                           Bytes b = Concat(kHeader, {});
                           for (int i = 0; i < 2436; ++i) b = Concat(b, Hex("40 60"));
                           return Concat(b, Hex("01 02 03 F7"));
                       }()},
        // A terminator that the look-ahead reaches from the last read positions always
        // lies behind the bank size once encoded.
        ConversionCase{"PackMeetsATerminatorAtTheLoopEndTooLate", Direction::Pack,
                       Concat(Concat(kHeader, Repeat(0x00, 4882 - 6)), Hex("01 F7")),
                       ConversionError::EncodedBankTooLong, {}},
        ConversionCase{"UnpackFillsTheOutputBufferExactly", Direction::Unpack,
                       Concat(Concat(kHeader, Repeat(0x00, 19998 - 6)), Hex("01 F7")), {},
                       Concat(Concat(kHeader, Repeat(0x00, 19998 - 6)), Hex("01 F7"))},
        // Faults of the old format handling, now reported without a result.
        ConversionCase{"PackRejectsAnEncodedBankLongerThanTheBankSize", Direction::Pack,
                       PlainBankOfEncodedLength(2437, false), ConversionError::EncodedBankTooLong, {}},
        ConversionCase{"UnpackRejectsADecodedBankLongerThanTheOutputBuffer", Direction::Unpack,
                       Concat(Concat(kHeader, Repeat(0x00, 19999 - 6)), Hex("01 F7")),
                       ConversionError::DecodedBankTooLong, {}},
        ConversionCase{"PackWithoutF7InAShortFile", Direction::Pack, Concat(kHeader, Repeat(0x41, 4882 - 6)),
                       ConversionError::NoEndOfExclusive, {}},
        ConversionCase{"PackWithoutF7InALongFile", Direction::Pack, Concat(kHeader, Repeat(0x41, 4883 - 6)),
                       ConversionError::NoEndOfExclusive, {}},
        ConversionCase{"PackWithF7BeyondTheLoopEnd", Direction::Pack,
                       Concat(Concat(kHeader, Repeat(0x00, 4883 - 6)), Hex("01 F7")),
                       ConversionError::NoEndOfExclusive, {}},
        ConversionCase{"UnpackWithoutTerminator", Direction::Unpack, Concat(kHeader, Repeat(0x41, 100)),
                       ConversionError::NoEndOfExclusive, {}},
        // The step at the F7 finds no F7 behind it, so the bank has no terminator.
        ConversionCase{"UnpackMissesAnF7RightAfterAPair", Direction::Unpack, Hex("45 46 47 48 49 4A 7A 50 F7"),
                       ConversionError::NoEndOfExclusive, {}},
        ConversionCase{"UnpackOfSixBytesHasNoTerminator", Direction::Unpack, Hex("F0 7D 00 7F 00 10"),
                       ConversionError::NoEndOfExclusive, {}},
        ConversionCase{"PackOfFiveBytesIsTooShortForTheHeader", Direction::Pack, Hex("F0 7D 00 7F 00"),
                       ConversionError::HeaderTooShort, {}},
        ConversionCase{"UnpackOfFiveBytesIsTooShortForTheHeader", Direction::Unpack, Hex("F0 7D 00 7F 00"),
                       ConversionError::HeaderTooShort, {}},
        ConversionCase{"PackOfAnEmptyFileIsTooShortForTheHeader", Direction::Pack, {},
                       ConversionError::HeaderTooShort, {}}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

}  // namespace
}  // namespace heptapak
