#include "record/span_navigator.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

constexpr int64_t kNow = 1'800'000'000'000;

// Each range shows its last span up to now, and keeps following the clock.
TEST(SpanNavigatorTest, ARangeEndsNowAndFollowsTheClock) {
  const struct {
    ChartRange range;
    int64_t span_ms;
  } cases[] = {{ChartRange::kHour, kHourMs},
               {ChartRange::kSixHours, 6 * kHourMs},
               {ChartRange::kDay, kDayMs},
               {ChartRange::kWeek, 7 * kDayMs},
               {ChartRange::kMonth, 30 * kDayMs}};
  for (const auto& c : cases) {
    SpanNavigator nav;
    nav.SetRange(c.range);
    EXPECT_EQ(nav.Follow(kNow), (TimeSpan{kNow - c.span_ms, kNow})) << c.span_ms;
    EXPECT_EQ(nav.Follow(kNow + 5), (TimeSpan{kNow + 5 - c.span_ms, kNow + 5})) << c.span_ms;
  }
  // The list's entries are in the enum's order, which the window indexes them by.
  for (size_t i = 0; i < std::size(kChartRanges); ++i)
    EXPECT_EQ(static_cast<size_t>(kChartRanges[i].range), i);
}

// Zooms stack; Back unwinds them one by one to the range's span, which follows the clock again
// (a zoomed span does not).
TEST(SpanNavigatorTest, BackUnwindsZoomsToTheRangeThatFollowsTheClock) {
  SpanNavigator nav;
  nav.SetRange(ChartRange::kDay);
  nav.Follow(kNow);
  ASSERT_TRUE(nav.ZoomTo(kNow - 6 * kHourMs, kNow - 4 * kHourMs));
  ASSERT_TRUE(nav.ZoomTo(kNow - 5 * kHourMs, kNow - 4 * kHourMs));
  EXPECT_TRUE(nav.zoomed());
  EXPECT_EQ(nav.Follow(kNow + kHourMs), (TimeSpan{kNow - 5 * kHourMs, kNow - 4 * kHourMs}))
      << "a zoom stays where it was put";

  ASSERT_TRUE(nav.Back());
  EXPECT_EQ(nav.span(), (TimeSpan{kNow - 6 * kHourMs, kNow - 4 * kHourMs}));
  EXPECT_TRUE(nav.zoomed());
  EXPECT_TRUE(nav.CanGoBack());
  ASSERT_TRUE(nav.Back());
  EXPECT_FALSE(nav.zoomed());
  EXPECT_FALSE(nav.CanGoBack());
  EXPECT_EQ(nav.Follow(kNow + kHourMs), (TimeSpan{kNow + kHourMs - kDayMs, kNow + kHourMs}));
  EXPECT_FALSE(nav.Back()) << "nothing left to go back to";
  EXPECT_EQ(nav.span(), (TimeSpan{kNow + kHourMs - kDayMs, kNow + kHourMs}));
}

// A zoom narrower than ten seconds is widened about its middle; none happens in the live range;
// a new range forgets the zooms.
TEST(SpanNavigatorTest, ZoomIsAtLeastTenSecondsAndOnlyInTheRecord) {
  const struct {
    int64_t from, to;
    TimeSpan shown;
  } cases[] = {
      {1'000'000, 1'010'000, {1'000'000, 1'010'000}},  // ten seconds as asked
      {1'000'000, 1'000'000, {995'000, 1'005'000}},    // a click's width
      {1'000'000, 1'004'001, {997'000, 1'007'000}},    // widened about its middle
      {1'000'000, 1'600'000, {1'000'000, 1'600'000}},
  };
  for (const auto& c : cases) {
    SpanNavigator nav;
    nav.SetRange(ChartRange::kHour);
    ASSERT_TRUE(nav.ZoomTo(c.from, c.to));
    EXPECT_EQ(nav.span(), c.shown) << c.from << " to " << c.to;
    EXPECT_GE(nav.span().to_ms - nav.span().from_ms, SpanNavigator::kMinZoomMs);
  }

  SpanNavigator live;
  EXPECT_FALSE(live.ZoomTo(0, kHourMs));
  EXPECT_FALSE(live.ZoomToShares(0.2, 0.4));
  EXPECT_FALSE(live.zoomed());
  EXPECT_FALSE(live.CanGoBack());

  SpanNavigator nav;
  nav.SetRange(ChartRange::kWeek);
  nav.Follow(kNow);
  ASSERT_TRUE(nav.ZoomTo(kNow - kDayMs, kNow));
  nav.SetRange(ChartRange::kHour);
  EXPECT_FALSE(nav.zoomed());
  EXPECT_FALSE(nav.CanGoBack());
  EXPECT_EQ(nav.Follow(kNow), (TimeSpan{kNow - kHourMs, kNow}));
}

// A drag's shares of the plot's width become whole milliseconds outward, so that the span
// dragged is all inside the zoom.
TEST(SpanNavigatorTest, DraggedSharesRoundOutward) {
  SpanNavigator nav;
  nav.SetRange(ChartRange::kHour);
  nav.Follow(3'600'007);  // the hour [7, 3'600'007)
  ASSERT_TRUE(nav.ZoomToShares(0.10000001, 0.30000001));
  EXPECT_EQ(nav.span(), (TimeSpan{7 + 360'000, 7 + 1'080'001}));
}

// A range that ends now is read again every ten seconds; a zoom and the live line are not.
TEST(SpanNavigatorTest, OnlyARangeEndingNowIsDueAgain) {
  SpanNavigator nav;
  EXPECT_FALSE(nav.Due(kNow)) << "live";
  nav.SetRange(ChartRange::kSixHours);
  nav.Follow(kNow);
  EXPECT_FALSE(nav.Due(kNow + SpanNavigator::kReadEveryMs - 1));
  EXPECT_TRUE(nav.Due(kNow + SpanNavigator::kReadEveryMs));
  nav.ZoomTo(kNow - kHourMs, kNow);
  EXPECT_FALSE(nav.Due(kNow + kHourMs));
  nav.Back();
  EXPECT_TRUE(nav.Due(kNow + kHourMs));
}

}  // namespace
}  // namespace zl
