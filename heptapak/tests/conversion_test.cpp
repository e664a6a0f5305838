#include "converter.hpp"
#include "test_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
    std::string message = {};  // the error's text for the user, where a row checks it
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class ConversionTable : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTable, GivesTheDocumentedResult) {
    const ConversionCase& c = GetParam();
    Converter converter;
    converter.Load(c.input);
    const ConversionOutcome outcome =
        c.direction == Direction::Pack ? converter.Convert8To7() : converter.Convert7To8();

    ASSERT_EQ(outcome.error, c.error) << DescribeError(outcome);
    if (!c.message.empty()) {
        EXPECT_EQ(DescribeError(outcome), c.message);
    }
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

// An 8-bit bank of `pairs` values from 0x40 up, an optional single and the two raw bytes
// before F7: 2436 pairs and the single encode to exactly kBankSize bytes.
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
        // The bank has its F7, only too far on: its 7-bit form is too long, not unterminated.
        ConversionCase{"PackWithF7BeyondTheLoopEnd", Direction::Pack,
                       Concat(Concat(kHeader, Repeat(0x00, 4883 - 6)), Hex("01 F7")),
                       ConversionError::EncodedBankTooLong, {}, {},
                       "Cannot convert the bank: its 7-bit form is 4885 bytes long and does not fit the bank "
                       "size of 4882 bytes."},
        // 5992 values from 80 up take two bytes each: 6 + 2 x 5992 + 3 = 11993 bytes.
        ConversionCase{"PackOfA6001ByteBankIsTooLongNotUnterminated", Direction::Pack,
                       Concat(Concat(kHeader, Repeat(0x80, 5992)), Hex("02 03 F7")),
                       ConversionError::EncodedBankTooLong, {}, {},
                       "Cannot convert the bank: its 7-bit form is 11993 bytes long and does not fit the bank "
                       "size of 4882 bytes."},
        ConversionCase{"UnpackWithoutTerminator", Direction::Unpack, Concat(kHeader, Repeat(0x41, 100)),
                       ConversionError::NoEndOfExclusive, {}},
        // The step at the F7 finds no F7 behind it: the F7 cannot end the bank, and says where.
        ConversionCase{"UnpackMissesAnF7RightAfterAPair", Direction::Unpack, Hex("45 46 47 48 49 4A 7A 50 F7"),
                       ConversionError::EndOfExclusiveAfterPair, {}, {},
                       "Cannot convert the bank: the End of Exclusive (F7) at position 9 directly follows a "
                       "two-byte pair and so cannot end the bank; the 7-bit form has one byte between its last "
                       "pair and the F7."},
        ConversionCase{"UnpackRefusesAnF7RightAfterAPairInTheBody", Direction::Unpack,
                       Hex("F0 7D 00 7F 00 10 20 40 50 F7"), ConversionError::EndOfExclusiveAfterPair, {}, {},
                       "Cannot convert the bank: the End of Exclusive (F7) at position 10 directly follows a "
                       "two-byte pair and so cannot end the bank; the 7-bit form has one byte between its last "
                       "pair and the F7."},
        // Six bytes end in F7, but that F7 is inside the header: the bank is too short, and
        // saying that it has no terminator would send the user looking for the wrong fault.
        ConversionCase{"PackOfSixBytesIsTooShortForTheHeader", Direction::Pack, Hex("F0 7E 7F 06 01 F7"),
                       ConversionError::HeaderTooShort, {}},
        ConversionCase{"UnpackOfSixBytesIsTooShortForTheHeader", Direction::Unpack, Hex("F0 7E 7F 06 01 F7"),
                       ConversionError::HeaderTooShort, {}},
        ConversionCase{"UnpackOfSixBytesWithoutF7IsTooShortForTheHeader", Direction::Unpack,
                       Hex("F0 7D 00 7F 00 10"), ConversionError::HeaderTooShort, {}},
        ConversionCase{"PackOfFiveBytesIsTooShortForTheHeader", Direction::Pack, Hex("F0 7D 00 7F 00"),
                       ConversionError::HeaderTooShort, {}},
        ConversionCase{"UnpackOfFiveBytesIsTooShortForTheHeader", Direction::Unpack, Hex("F0 7D 00 7F 00"),
                       ConversionError::HeaderTooShort, {}},
        ConversionCase{"PackOfAnEmptyFileIsTooShortForTheHeader", Direction::Pack, {},
                       ConversionError::HeaderTooShort, {}}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

TEST(Converter, MarkerIsNotReadAgainAsALeadByte) {
    Converter packer;
    packer.Load(Concat(kHeader, Hex("00 B5 F0 01 02 F7")));
    ASSERT_TRUE(packer.Convert8To7().ok());
    EXPECT_EQ(Bytes(packer.SavedBytes().begin(), packer.SavedBytes().begin() + 16),
              Concat(kHeader, Hex("00 75 60 70 70 01 02 F7 00 00")));

    Converter unpacker;
    unpacker.Load(Concat(kHeader, Hex("00 75 60 70 70 01 02 F7")));
    const ConversionOutcome outcome = unpacker.Convert7To8();
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.undecoded.count, 0);
    EXPECT_EQ(SavedOf(unpacker), Concat(kHeader, Hex("00 B5 F0 01 02 F7")));
}

TEST(Converter, EncodesEveryValueByItsTopTwoBits) {
    // The four ranges of the 7-bit form: the first value of each, what its lead byte is, and
    // its marker (none for singles).
    const struct {
        int first, last, firstLead, marker;
    } ranges[] = {{0x00, 0x3F, 0x00, -1}, {0x40, 0x7F, 0x40, 0x50}, {0x80, 0xBF, 0x40, 0x60}, {0xC0, 0xFF, 0x40, 0x70}};
    for (const auto& range : ranges) {
        for (int v = range.first; v <= range.last; ++v) {
            const Unit unit = EncodeUnit(static_cast<std::uint8_t>(v));
            ASSERT_EQ(unit.size, range.marker < 0 ? 1 : 2) << v;
            EXPECT_EQ(unit.bytes[0], range.firstLead + (v - range.first)) << v;
            if (range.marker >= 0) {
                EXPECT_EQ(unit.bytes[1], range.marker) << v;
            }
        }
    }
}

TEST(Converter, ConvertingWithNothingLoadedChangesNothing) {
    Converter converter;
    EXPECT_EQ(converter.Convert8To7().error, ConversionError::NoBankLoaded);
    EXPECT_EQ(converter.Convert7To8().error, ConversionError::NoBankLoaded);
    EXPECT_FALSE(converter.IsLoaded());
    EXPECT_FALSE(converter.HasResult());
    EXPECT_EQ(converter.bankLength(), 0);
    EXPECT_EQ(converter.outBank(), Converter::OutBank{});
}

// This bank packs (its F7 sits two places ahead of position 7) but does not unpack.
TEST(Converter, FailedConversionKeepsTheEarlierResult) {
    Converter converter;
    converter.Load(Hex("45 46 47 48 49 4A 7A 50 F7"));
    ASSERT_TRUE(converter.Convert8To7().ok());
    const Converter::OutBank before = converter.outBank();
    const Bytes saved = SavedOf(converter);

    EXPECT_EQ(converter.Convert7To8().error, ConversionError::EndOfExclusiveAfterPair);
    EXPECT_TRUE(converter.HasResult());
    EXPECT_EQ(converter.outBank(), before);
    EXPECT_EQ(converter.bankLength(), kBankSize);
    EXPECT_EQ(SavedOf(converter), saved);
}

// No byte of one conversion reaches the next: the 8-to-7 result of the same bank is long,
// and the 7-to-8 run after it must not show any of it behind its own terminator.
TEST(Converter, EachConversionDependsOnlyOnTheLoadedBank) {
    Converter converter;
    converter.Load(kPackedBank);
    ASSERT_TRUE(converter.Convert7To8().ok());
    const Converter::OutBank first = converter.outBank();
    ASSERT_TRUE(converter.Convert7To8().ok());
    EXPECT_EQ(converter.outBank(), first);

    ASSERT_TRUE(converter.Convert8To7().ok());
    EXPECT_EQ(converter.bankLength(), kBankSize);
    ASSERT_TRUE(converter.Convert7To8().ok());
    EXPECT_EQ(converter.outBank(), first);
    EXPECT_EQ(SavedOf(converter), kPlainBank);
}

TEST(Converter, LoadDropsThePreviousResult) {
    Converter converter;
    converter.Load(kPlainBank);
    ASSERT_TRUE(converter.Convert8To7().ok());
    converter.Load(kPackedBank);
    EXPECT_FALSE(converter.HasResult());
    EXPECT_TRUE(converter.SavedBytes().empty());
    EXPECT_EQ(converter.bankLength(), static_cast<int>(kPackedBank.size()));
    EXPECT_EQ(converter.outBank(), Converter::OutBank{});
    EXPECT_EQ(Bytes(converter.inBank().begin() + 1, converter.inBank().end()), Concat(kPackedBank, {0}));
}

TEST(Converter, DescribesUndecodedBytesWithTheFirstPositions) {
    UndecodedBytes one;
    one.count = 1;
    one.firstPositions[0] = 9;
    EXPECT_EQ(DescribeUndecoded(one),
              "1 byte of the loaded bank could not be decoded and was skipped, at position 9; its place in "
              "the result holds 0.");
    UndecodedBytes many{8, {9, 12, 20, 31, 40}};
    EXPECT_EQ(DescribeUndecoded(many),
              "8 bytes of the loaded bank could not be decoded and were skipped, at positions 9, 12, 20, 31, "
              "40 and 3 more; their places in the result hold 0.");
    UndecodedBytes two{2, {9, 12}};
    EXPECT_NE(DescribeUndecoded(two).find("at positions 9 and 12;"), std::string::npos);
}

// A random 8-bit bank that meets the conditions of a loss-free round trip: the byte two
// places before the terminator is below 0x40 (it is copied raw by the packing but decoded
// by the unpacking), no other F7 from position 9 on, and an encoded form within the bank
// size. A terminator at position 9 also needs the byte before it to differ from F7: both
// raw bytes would then be F7 and the unpacking would stop one place early.
Bytes RandomRoundTripBank(std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> bodyLength(0, 2600);
    std::uniform_int_distribution<int> trailing(0, 40);
    const auto anyButF7 = [&] {
        int v;
        do v = byte(random);
        while (v == kEndOfExclusive);
        return static_cast<std::uint8_t>(v);
    };
    for (;;) {
        Bytes bank;
        for (int i = 0; i < kHeaderLength - 1; ++i) bank.push_back(static_cast<std::uint8_t>(byte(random)));
        const int body = bodyLength(random);
        int encoded = kHeaderLength - 1 + 3;
        for (int i = 0; i < body; ++i) {
            // Positions 7 and 8 are never looked at for the terminator.
            const std::uint8_t v = bank.size() < 8 ? static_cast<std::uint8_t>(byte(random)) : anyButF7();
            bank.push_back(v);
            encoded += EncodeUnit(v).size;
        }
        bank.push_back(static_cast<std::uint8_t>(byte(random) & 0x3F));
        bank.push_back(anyButF7());
        bank.push_back(kEndOfExclusive);
        if (encoded > kBankSize) continue;
        // Whatever follows the terminator is not part of the bank.
        for (int i = trailing(random); i > 0; --i) bank.push_back(static_cast<std::uint8_t>(byte(random)));
        return bank;
    }
}

TEST(ConverterRoundTrip, PackSaveLoadUnpackGivesBackTheBank) {
    std::mt19937 random(20240607);
    for (int run = 0; run < 1500; ++run) {
        const Bytes file = RandomRoundTripBank(random);
        const auto terminator = std::find(file.begin() + 8, file.end(), kEndOfExclusive);
        const Bytes bank(file.begin(), terminator + 1);

        Converter packer;
        packer.Load(file);
        ASSERT_TRUE(packer.Convert8To7().ok()) << "run " << run;
        const Bytes packed = SavedOf(packer);
        ASSERT_EQ(packed.size(), static_cast<std::size_t>(kBankSize));
        // Everything the packing converted stays below 0x80.
        const auto packedEnd = std::find(packed.begin() + 8, packed.end(), kEndOfExclusive);
        ASSERT_NE(packedEnd, packed.end()) << "run " << run;
        EXPECT_TRUE(std::all_of(packed.begin() + 6, packedEnd - 2, [](std::uint8_t b) { return b < 0x80; }))
            << "run " << run;

        Converter unpacker;
        unpacker.Load(packed);
        const ConversionOutcome outcome = unpacker.Convert7To8();
        ASSERT_TRUE(outcome.ok()) << "run " << run << ": " << DescribeError(outcome);
        EXPECT_EQ(outcome.undecoded.count, 0) << "run " << run;
        ASSERT_EQ(SavedOf(unpacker), bank) << "run " << run;
    }
}

}  // namespace
}  // namespace heptapak
