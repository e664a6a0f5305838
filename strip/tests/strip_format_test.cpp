// The decoder's side of the trail rule: where the image ends in the bytes after a sync byte.
#include <gtest/gtest.h>

#include <vector>

#include "strip_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// after_sync bytes, the first image_bytes of them 0x5A, then zeros; extra_at > 0 puts a
// non-zero byte at that position (from 1) instead.
Bytes AfterSync(std::size_t after_sync, std::size_t image_bytes, std::size_t extra_at = 0) {
  Bytes bytes(after_sync, 0);
  for (std::size_t i = 0; i < image_bytes; ++i) bytes[i] = 0x5A;
  if (extra_at > 0) bytes[extra_at - 1] = 0x01;
  return bytes;
}

struct LengthCase {
  const char* why;
  Bytes after_sync;
  std::size_t image_length;  // 0: no stream ends here
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.why; }

class ImageLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ImageLength, FollowsTheTrailRule) {
  EXPECT_EQ(strip_format::ImageLengthAfterSync(GetParam().after_sync), GetParam().image_length);
}

INSTANTIATE_TEST_SUITE_P(
    StripFormat, ImageLength,
    ::testing::Values(
        LengthCase{"padded stream of a 200-byte image", AfterSync(449, 200), 200},
        LengthCase{"padded stream: the image's own last zero bytes are lost", AfterSync(449, 198), 198},
        LengthCase{"padded stream of the longest padded image, 446 bytes (trail of 3)", AfterSync(449, 446), 446},
        LengthCase{"449 bytes with a non-zero byte in the last 3: no stream", AfterSync(449, 446, 447), 0},
        LengthCase{"449 zero bytes: an image of one zero byte", AfterSync(449, 0), 1},
        LengthCase{"noemptytrail: 105-byte image, 5 zero bytes", AfterSync(110, 105), 105},
        LengthCase{"noemptytrail: the image's own zero bytes are kept", AfterSync(110, 100), 105},
        LengthCase{"a non-zero byte in the 5-byte trail: no stream", AfterSync(110, 105, 106), 0},
        LengthCase{"447-byte image behind the short pilot: 452 bytes", AfterSync(452, 447), 447},
        LengthCase{"largest stream, 2048-byte image", AfterSync(2053, 2048), 2048},
        LengthCase{"one-byte image with noemptytrail", AfterSync(6, 1), 1},
        LengthCase{"5 bytes hold no image", AfterSync(5, 0), 0},
        LengthCase{"nothing", Bytes{}, 0}));

// For every image length and setting, the bytes behind the sync byte that the encoder's
// trail rule makes give the length back (the image ends in a non-zero byte).
TEST(StripFormat, ImageLengthInvertsTheTrailRuleAtEveryLength) {
  for (const bool longerpilot : {false, true}) {
    for (const bool noemptytrail : {false, true}) {
      for (std::size_t length = 1; length <= strip_format::kMaxImageLength; ++length) {
        const Bytes after = AfterSync(length + strip_format::TrailLength(length, longerpilot, noemptytrail), length);
        ASSERT_EQ(strip_format::ImageLengthAfterSync(after), length)
            << length << " bytes" << (longerpilot ? " longerpilot" : "") << (noemptytrail ? " noemptytrail" : "");
      }
    }
  }
}

}  // namespace
