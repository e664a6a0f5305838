#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "card_library.h"

namespace stripwave {
namespace {

std::uint16_t Crc16Ccitt(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (const std::uint8_t byte : bytes) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int i = 0; i < 8; ++i) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

TEST(CardLibrary, BlobHoldsImageThenNameForEveryEntryWithNothingBetween) {
  std::uint32_t offset = 0;
  for (std::size_t entry = 0; entry < kLibraryEntryCount; ++entry) {
    EXPECT_EQ(image_offset[entry], offset) << entry;
    offset += image_length[entry];
    EXPECT_EQ(name_offset[entry], offset) << entry;
    offset += name_length[entry];
  }
  EXPECT_EQ(offset, kLibraryBlobSize);
}

TEST(CardLibrary, NamesKeepTheirFormsAndLengths) {
  int numbered = 0, unnumbered = 0, kx = 0;
  std::size_t shortest = 255, longest = 0;
  for (std::size_t entry = 0; entry < kLibraryEntryCount; ++entry) {
    const std::string_view name = EntryName(entry);
    shortest = std::min(shortest, name.size());
    longest = std::max(longest, name.size());
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    })) << name;
    const auto is_number = [](std::string_view digits) {
      return digits.size() == 3 && std::all_of(digits.begin(), digits.end(), ::isdigit);
    };
    if (name.starts_with("kx")) {
      ++kx;
    } else if (name.starts_with('-')) {
      ++unnumbered;
      EXPECT_TRUE(is_number(name.substr(1, 3)) && name[4] == '_') << name;
    } else {
      ++numbered;
      EXPECT_TRUE(is_number(name.substr(0, 3)) && name[3] == '_') << name;
    }
    if (!name.starts_with("kx")) {
      const std::size_t set_start = name.find('_') + 1;
      EXPECT_NE(name.find('_', set_start), std::string_view::npos) << "set and title: " << name;
    }
  }
  EXPECT_EQ(numbered, 180);
  EXPECT_EQ(unnumbered, 12);
  EXPECT_EQ(kx, 24);
  EXPECT_EQ(shortest, 11u);
  EXPECT_EQ(longest, 60u);
  EXPECT_EQ(EntryName(66), "557_christmas-1_jingle_bells");
}

TEST(CardLibrary, ImagesAreLabelledSamplesWithAValidCrc) {
  std::uint32_t shortest = 10000, longest = 0;
  for (std::size_t entry = 0; entry < kLibraryEntryCount; ++entry) {
    const auto image = EntryImage(entry);
    shortest = std::min<std::uint32_t>(shortest, static_cast<std::uint32_t>(image.size()));
    longest = std::max<std::uint32_t>(longest, static_cast<std::uint32_t>(image.size()));
    const std::string label = "STRIMELO SAMPLE #" + ZeroPadded(3, entry + 1) + " " +
                              std::string(EntryName(entry)) + "\n";
    EXPECT_EQ(std::string(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(label.size())), label);
    const std::uint16_t crc = Crc16Ccitt(image.first(image.size() - 2));
    EXPECT_EQ(image[image.size() - 2], crc >> 8) << entry;
    EXPECT_EQ(image[image.size() - 1], crc & 0xFF) << entry;
  }
  EXPECT_EQ(shortest, 84u);
  EXPECT_EQ(longest, 433u);
}

TEST(BuildOutputNames, PrefixesByNameForm) {
  RunSettings plain, nonumbers;
  nonumbers.nonumbers = true;
  const auto names = BuildOutputNames(plain);
  const auto short_names = BuildOutputNames(nonumbers);
  ASSERT_EQ(names.size(), kLibraryEntryCount);
  EXPECT_EQ(names[66], "strimelo_17-557_christmas-1_jingle_bells");
  EXPECT_EQ(short_names[66], "strimelo_christmas-1_jingle_bells");
  for (std::size_t entry = 0; entry < kLibraryEntryCount; ++entry) {
    const std::string name(EntryName(entry));
    if (name == "-270_german-1_guten_abend_gute_nacht") {
      EXPECT_EQ(names[entry], "strimelo_no-270_german-1_guten_abend_gute_nacht");
      EXPECT_EQ(short_names[entry], "strimelo_german-1_guten_abend_gute_nacht");
    }
    if (name.starts_with("kx")) {
      EXPECT_EQ(names[entry], "strimelo_" + name);
      EXPECT_EQ(short_names[entry], names[entry]);
    }
  }
}

TEST(BuildOutputNames, StayDistinctWithAndWithoutNumbers) {
  RunSettings nonumbers;
  nonumbers.nonumbers = true;
  for (const RunSettings& settings : {RunSettings{}, nonumbers}) {
    const auto names = BuildOutputNames(settings);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), kLibraryEntryCount);
  }
}

TEST(ZeroPadded, GivesExactlyWidthDigits) {
  EXPECT_EQ(ZeroPadded(3, 7), "007");
  EXPECT_EQ(ZeroPadded(3, 1234), "234");
  EXPECT_EQ(ZeroPadded(3, 216), "216");
  EXPECT_EQ(ZeroPadded(0, 5), "");
  EXPECT_EQ(ZeroPadded(1000, 42).size(), 255u);
}

TEST(ListLibrary, NumbersEveryEntryFromOne) {
  std::ostringstream out;
  ListLibrary(BuildOutputNames(RunSettings{}), out);
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "List:");
  for (int number = 1; number <= 216; ++number) {
    std::getline(lines, line);
    EXPECT_EQ(line.substr(0, 1), "#");
    EXPECT_EQ(line.substr(1, 3), ZeroPadded(3, number));
    EXPECT_EQ(line.substr(4, 2), ": ");
    if (number == 67) {
      EXPECT_EQ(line, "#067: strimelo_17-557_christmas-1_jingle_bells");
    }
  }
  std::getline(lines, line);
  EXPECT_EQ(line, "");
  EXPECT_FALSE(std::getline(lines, line));
}

}  // namespace
}  // namespace stripwave
