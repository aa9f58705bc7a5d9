/*
 * Checks when alerts are told and how they read, on made-up times. Tables of minutes go through
 * AlertPolicy::Update second by given second, and the kinds it returns are compared at each step.
 * A second test changes the thresholds and resets a policy between updates. The last hands alerts
 * made by hand to AlertTextFor and compares summary and body whole.
 */
#include "watch/alert_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl {
namespace {

using Kinds = std::vector<AlertKind>;
constexpr AlertKind kLoss = AlertKind::kLoss;
constexpr AlertKind kDelay = AlertKind::kDelay;
constexpr AlertKind kGood = AlertKind::kGoodAgain;

// A minute of figures at the server: loss percent and median rating (7: nothing answered).
LinkMinute Minute(double loss, int rating, int sent = 60, bool full = true) {
  LinkMinute m;
  m.sent = sent;
  m.loss_percent = loss;
  m.median_rating = rating;
  // Ratings 0 to 6 become 100 to 700 ms, so a rating of 4 gives the 500 ms that the text test
  // expects.
  m.median_ms = rating == 7 ? std::nullopt : std::optional<int>(100 + 100 * rating);
  m.full_minute = full;
  return m;
}

struct Step {
  int at_s;  // seconds on the test's clock
  LinkMinute minute;
  Kinds expected;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

// The two bad minutes below are each bad in one figure alone, so that a scenario can raise loss or
// delay by itself.
const LinkMinute kGoodMinute = Minute(0, 0);
const LinkMinute kLossy = Minute(2, 0);  // exactly the default threshold
const LinkMinute kSlow = Minute(0, 3);   // exactly "below average"

TEST(AlertPolicyTest, TellsOncePerConditionQuietForFiveMinutesAndGoodAgainAfterTwo) {
  // Many steps sit on either side of a limit. Figures good from 10 s have lasted 119 s at 129,
  // still quiet, and 120 s at 130, when good again is told. Loss told at 0 is held back at 299 and
  // told at 300. Good again told at 130 holds the next one until 430, though the figures have been
  // good since 150. A step at 50 after one at 110 counts as 110, so the two minutes end at 230.
  const Scenario scenarios[] = {
      {"a good link says nothing", {{0, kGoodMinute, {}}, {600, kGoodMinute, {}}}},
      {"just under each threshold", {{0, Minute(1.9, 2), {}}, {60, Minute(1.99, 2), {}}}},
      {"loss at the threshold, once while it lasts",
       {{0, kLossy, {kLoss}}, {1, kLossy, {}}, {400, Minute(50, 0), {}}}},
      {"delay at the rating and worse", {{0, kSlow, {kDelay}}, {30, Minute(0, 6), {}}}},
      {"both at once, loss first", {{0, Minute(5, 4), {kLoss, kDelay}}}},
      {"nothing answered is loss, not delay", {{0, Minute(100, 7), {kLoss}}}},
      {"good again after two whole minutes of good figures",
       {{0, kLossy, {kLoss}},
        {10, kGoodMinute, {}},
        {129, kGoodMinute, {}},
        {130, kGoodMinute, {kGood}},
        {200, kGoodMinute, {}}}},
      {"a bad round inside the two minutes starts them again",
       {{0, kLossy, {kLoss}},
        {10, kGoodMinute, {}},
        {100, kLossy, {}},
        {101, kGoodMinute, {}},
        {220, kGoodMinute, {}},
        {221, kGoodMinute, {kGood}}}},
      {"good again waits for every condition told",
       {{0, Minute(5, 4), {kLoss, kDelay}},
        {10, Minute(0, 4), {}},
        {200, Minute(0, 4), {}},
        {210, kGoodMinute, {}},
        {330, kGoodMinute, {kGood}}}},
      {"bad again within five minutes of its alert is held back, then told",
       {{0, kLossy, {kLoss}},
        {10, kGoodMinute, {}},
        {130, kGoodMinute, {kGood}},
        {140, kLossy, {}},
        {299, kLossy, {}},
        {300, kLossy, {kLoss}}}},
      {"held back and gone before the five minutes: nothing to say",
       {{0, kLossy, {kLoss}},
        {10, kGoodMinute, {}},
        {130, kGoodMinute, {kGood}},
        {140, kLossy, {}},
        {150, kGoodMinute, {}},
        {600, kGoodMinute, {}}}},
      {"good again is itself at most one in five minutes",
       {{0, kLossy, {kLoss}},
        {10, kGoodMinute, {}},
        {130, kGoodMinute, {kGood}},
        {140, kSlow, {kDelay}},
        {150, kGoodMinute, {}},
        {270, kGoodMinute, {}},
        {429, kGoodMinute, {}},
        {430, kGoodMinute, {kGood}}}},
      {"a loss alert does not hold back a delay alert",
       {{0, kLossy, {kLoss}}, {5, Minute(0, 5), {kDelay}}}},
      {"before a full minute, too few probes are not judged",
       {{0, Minute(100, 7, 29, false), {}}, {1, Minute(100, 7, 30, false), {kLoss}}}},
      {"a clock that goes back counts as the last time seen",
       {{100, kLossy, {kLoss}},
        {110, kGoodMinute, {}},
        {50, kGoodMinute, {}},
        {229, kGoodMinute, {}},
        {230, kGoodMinute, {kGood}}}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // A new policy for each scenario, since an alert told in one would hold back the first of the
    // next.
    AlertPolicy policy;
    const AlertPolicy::Clock::time_point start{};
    for (const Step& step : scenario.steps) {
      Kinds kinds;
      for (const Alert& alert : policy.Update(step.minute, start + std::chrono::seconds(step.at_s)))
        kinds.push_back(alert.kind);
      // Comparing the whole list also checks the order, loss before delay, and that quiet steps
      // tell nothing.
      EXPECT_EQ(kinds, step.expected) << "at " << step.at_s << " s";
    }
  }
}

TEST(AlertPolicyTest, ThresholdsAreTheUsersAndAResetForgetsWhatWasTold) {
  AlertPolicy policy(AlertThresholds{10, 5});
  const auto t = [](int s) { return AlertPolicy::Clock::time_point{} + std::chrono::seconds(s); };
  EXPECT_TRUE(policy.Update(Minute(9, 4), t(0)).empty());
  EXPECT_EQ(policy.Update(Minute(10, 5), t(1)).size(), 2u);

  // Both kinds were told at 1 s, so without the reset the five-minute limit would hold back the
  // two expected at 3 s.
  policy.Reset();
  policy.SetThresholds({50, 6});
  EXPECT_TRUE(policy.Update(Minute(10, 5), t(2)).empty());
  ASSERT_EQ(policy.Update(Minute(50, 6), t(3)).size(), 2u);
}

TEST(AlertPolicyTest, TextsNameTheHostTheFiguresAndWhereItBegins) {
  LinkMinute m = Minute(12.4, 4);
  // One minute serves the loss and the delay case with a different hop for each, so a text that
  // names the wrong one fails; the empty address checks that hop 3 gets no brackets.
  m.loss_begins = AlertHop{4, "198.51.100.7"};
  m.delay_begins = AlertHop{3, ""};
  const struct {
    AlertKind kind;
    LinkMinute minute;
    AlertText expected;
  } cases[] = {
      {kLoss,
       m,
       {"Loss on the route to eu1.morvane.example",
        "The server lost 12 % of its probes over the last minute; the loss begins at hop 4 "
        "(198.51.100.7)."}},
      {kLoss,
       Minute(0.5, 0),
       {"Loss on the route to eu1.morvane.example",
        "The server lost 0.5 % of its probes over the last minute."}},
      {kDelay,
       m,
       {"Slow route to eu1.morvane.example",
        "The server's median round trip over the last minute is 500 ms (poor); the delay begins "
        "at hop 3."}},
      {kGood,
       Minute(0, 0),
       {"The route to eu1.morvane.example is good again",
        "Good for two minutes: loss 0 %, median 100 ms."}},
  };
  for (const auto& c : cases) {
    // The kind is given and no policy judges the figures, so 0.5 % gets a loss text though it is
    // under the default threshold of 2 %.
    const AlertText text = AlertTextFor(Alert{c.kind, c.minute}, "eu1.morvane.example");
    EXPECT_EQ(text.summary, c.expected.summary);
    EXPECT_EQ(text.body, c.expected.body);
  }
}

}  // namespace
}  // namespace zl
