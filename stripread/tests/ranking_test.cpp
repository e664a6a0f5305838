// The one ranking of two readings of the same signal: a run's two directions (which says why
// a refused swipe is refused) and the readers' swipes of one stretch (which is kept and
// joined with the others). Each row's first reading must stand before its second, and not the
// other way round.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "judge.h"

namespace stripread {
namespace {

// A whole forward reading: a short pilot's 32 zeros and the sync byte's 7 before the sync
// byte's one bit, then 100 stream bytes of a 95-byte image that ends in a non-zero byte.
Reading WholeForward() {
  Reading r;
  r.found = true;
  r.sync = 45;
  r.zeros_before = 39;
  r.bits_after = 800;
  r.stream_bytes = 100;
  r.image_length = 95;
  return r;
}

Reading With(const std::function<void(Reading&)>& change) {
  Reading r = WholeForward();
  change(r);
  return r;
}

struct ReadingRow {
  const char* why;
  Reading first;
  Reading second;
};

void PrintTo(const ReadingRow& row, std::ostream* os) { *os << row.why; }

class ReadingRanking : public ::testing::TestWithParam<ReadingRow> {};

TEST_P(ReadingRanking, FirstStandsBeforeSecond) {
  EXPECT_TRUE(Better(StandingOf(GetParam().first), StandingOf(GetParam().second)));
  EXPECT_FALSE(Better(StandingOf(GetParam().second), StandingOf(GetParam().first)));
}

INSTANTIATE_TEST_SUITE_P(
    Judge, ReadingRanking,
    ::testing::Values(
        ReadingRow{"a sync byte found, with no stream end, before none found",
                   With([](Reading& r) { r.image_length = 0; r.bits_after = 0; }), Reading{}},
        ReadingRow{"a stream end before none, however far that one reached",
                   WholeForward(), With([](Reading& r) { r.image_length = 0; r.bits_after = 2000; })},
        ReadingRow{"of two without an end, the one that reached further",
                   With([](Reading& r) { r.image_length = 0; r.bits_after = 801; }),
                   With([](Reading& r) { r.image_length = 0; r.reversed = true; })},
        ReadingRow{"a whole number of bytes before a broken one",
                   With([](Reading& r) { r.reversed = true; }), With([](Reading& r) { r.bits_after = 804; })},
        ReadingRow{"one cell more than whole bytes still counts as whole",
                   With([](Reading& r) { r.bits_after = 801; }), With([](Reading& r) { r.bits_after = 802; })},
        ReadingRow{"a whole pilot before the sync byte before a longer run of zeros",
                   With([](Reading& r) { r.reversed = true; }), With([](Reading& r) { r.zeros_before = 45; })},
        ReadingRow{"the long pilot's 103 zeros are a whole pilot too",
                   With([](Reading& r) { r.zeros_before = 103; r.reversed = true; }),
                   With([](Reading& r) { r.zeros_before = 100; })},
        ReadingRow{"the padded length of 449 bytes before any other",
                   With([](Reading& r) { r.stream_bytes = 449; r.bits_after = 3592; r.reversed = true; }),
                   With([](Reading& r) { r.stream_bytes = 448; r.bits_after = 3584; })},
        ReadingRow{"fewer zero bytes at the image's end",
                   With([](Reading& r) { r.reversed = true; }), With([](Reading& r) { r.trailing_zero_bytes = 1; })},
        ReadingRow{"all else alike, the order of the swipe", WholeForward(),
                   With([](Reading& r) { r.reversed = true; })}));

Swipe Broken(std::size_t bytes_read) {
  Swipe s;
  s.refusal = Refusal::kBreaksOff;
  s.bytes_read = bytes_read;
  return s;
}

Swipe Whole(std::size_t stream_bytes, double mean_margin) {
  Swipe s;
  s.image = {0x5A};
  s.bytes_read = 1;
  s.stream_bytes = stream_bytes;
  s.mean_margin = mean_margin;
  return s;
}

struct SwipeRow {
  const char* why;
  Swipe first;
  Swipe second;
};

void PrintTo(const SwipeRow& row, std::ostream* os) { *os << row.why; }

class SwipeRanking : public ::testing::TestWithParam<SwipeRow> {};

TEST_P(SwipeRanking, FirstStandsBeforeSecond) {
  EXPECT_TRUE(Better(StandingOf(GetParam().first), StandingOf(GetParam().second)));
  EXPECT_FALSE(Better(StandingOf(GetParam().second), StandingOf(GetParam().first)));
}

INSTANTIATE_TEST_SUITE_P(
    Judge, SwipeRanking,
    ::testing::Values(SwipeRow{"a complete swipe before a broken one read further", Whole(6, 0.0), Broken(500)},
                      SwipeRow{"of two broken ones, the one read further", Broken(21), Broken(20)},
                      SwipeRow{"of two complete ones, the longer stream, whatever the margins", Whole(449, 0.01),
                               Whole(300, 0.25)},
                      SwipeRow{"of two streams alike, the edges closer to where expected", Whole(449, 0.2),
                               Whole(449, 0.1)}));

}  // namespace
}  // namespace stripread
