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

struct Row {
  const char* why;
  Standing first;
  Standing second;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.why; }

class Ranking : public ::testing::TestWithParam<Row> {};

TEST_P(Ranking, FirstStandsBeforeSecond) {
  EXPECT_TRUE(Better(GetParam().first, GetParam().second));
  EXPECT_FALSE(Better(GetParam().second, GetParam().first));
}

// Where two readings stand, by the ranking's one rule.
template <class Read>
Row Ranked(const char* why, const Read& first, const Read& second) {
  return Row{why, StandingOf(first), StandingOf(second)};
}

INSTANTIATE_TEST_SUITE_P(
    Judge, Ranking,
    ::testing::Values(
        Ranked("a sync byte found, with no stream end, before none found",
               With([](Reading& r) { r.image_length = 0; r.bits_after = 0; }), Reading{}),
        Ranked("a stream end before none, however far that one reached",
               WholeForward(), With([](Reading& r) { r.image_length = 0; r.bits_after = 2000; })),
        Ranked("of two without an end, the one that reached further",
               With([](Reading& r) { r.image_length = 0; r.bits_after = 801; }),
               With([](Reading& r) { r.image_length = 0; r.reversed = true; })),
        Ranked("a whole number of bytes before a broken one",
               With([](Reading& r) { r.reversed = true; }), With([](Reading& r) { r.bits_after = 804; })),
        Ranked("one cell more than whole bytes still counts as whole",
               With([](Reading& r) { r.bits_after = 801; }), With([](Reading& r) { r.bits_after = 802; })),
        Ranked("a whole pilot before the sync byte before a longer run of zeros",
               With([](Reading& r) { r.reversed = true; }), With([](Reading& r) { r.zeros_before = 45; })),
        Ranked("the long pilot's 103 zeros are a whole pilot too",
               With([](Reading& r) { r.zeros_before = 103; r.reversed = true; }),
               With([](Reading& r) { r.zeros_before = 100; })),
        Ranked("the padded length of 449 bytes before any other",
               With([](Reading& r) { r.stream_bytes = 449; r.bits_after = 3592; r.reversed = true; }),
               With([](Reading& r) { r.stream_bytes = 448; r.bits_after = 3584; })),
        Ranked("fewer zero bytes at the image's end",
               With([](Reading& r) { r.reversed = true; }), With([](Reading& r) { r.trailing_zero_bytes = 1; })),
        Ranked("all else alike, the order of the swipe", WholeForward(),
               With([](Reading& r) { r.reversed = true; })),
        Ranked("a complete swipe before a broken one read further", Whole(6, 0.0), Broken(500)),
        Ranked("of two broken ones, the one read further", Broken(21), Broken(20)),
        Ranked("of two complete ones, the longer stream, whatever the margins", Whole(449, 0.01),
               Whole(300, 0.25)),
        Ranked("of two streams alike, the edges closer to where expected", Whole(449, 0.2),
               Whole(449, 0.1))));

}  // namespace
}  // namespace stripread
