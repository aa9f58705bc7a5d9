/*
 * Turns successive last-minute figures into alerts, and an alert into notification text. Update
 * carries the state: loss and delay each remember whether they were told and when, while one
 * shared run of good figures clears both at once. AlertTextFor keeps no state and words an alert
 * from the figures copied into it.
 */
#include "watch/alert_policy.h"

#include <cmath>
#include <cstdio>

#include "probe/rating_scale.h"

namespace zl {

bool AlertPolicy::LossBad(const LinkMinute& minute) const {
  return minute.sent > 0 && minute.loss_percent >= thresholds_.loss_percent;
}

bool AlertPolicy::DelayBad(const LinkMinute& minute) const {
  // A server that answered nothing has no median to rate: that is the loss's alert.
  return minute.median_rating && *minute.median_rating != kRatingNoAnswer &&
         *minute.median_rating >= thresholds_.rating;
}

bool AlertPolicy::Quiet(const std::optional<Clock::time_point>& last, Clock::time_point now) {
  return last && now - *last < kQuietTime;
}

void AlertPolicy::Reset() {
  loss_ = {};
  delay_ = {};
  last_good_again_.reset();
  good_since_.reset();
  last_now_.reset();
}

std::vector<Alert> AlertPolicy::Update(const LinkMinute& minute, Clock::time_point now) {
  if (last_now_ && now < *last_now_) now = *last_now_;
  last_now_ = now;
  std::vector<Alert> alerts;
  // Figures too thin to judge change nothing but the clock: 29 probes in an unfinished minute
  // neither raise an alert nor start or break a good run.
  if (!minute.full_minute && minute.sent < kProbesToJudgeEarly) return alerts;

  const bool loss_bad = LossBad(minute);
  const bool delay_bad = DelayBad(minute);
  const auto raise = [&](Condition& condition, bool bad, AlertKind kind) {
    // A fault held back by the quiet time is not marked as told, so it is raised later if it
    // lasts. With loss told at 0:00, good again at 2:30 and bad from 3:00 on, the next loss alert
    // comes at the first update from 5:00.
    if (!bad || condition.told || Quiet(condition.last_alert, now)) return;
    condition.told = true;
    condition.last_alert = now;
    alerts.push_back({kind, minute});
  };
  raise(loss_, loss_bad, AlertKind::kLoss);
  raise(delay_, delay_bad, AlertKind::kDelay);

  if (loss_bad || delay_bad) {
    // One bad update restarts the two minutes, even when its fault was never told.
    good_since_.reset();
  } else {
    if (!good_since_) good_since_ = now;
    if ((loss_.told || delay_.told) && now - *good_since_ >= kGoodTime &&
        !Quiet(last_good_again_, now)) {
      // Both flags fall together, as one message covers both faults. While the quiet time holds
      // that message back they stay set, so a told fault that returns meanwhile raises no new
      // alert.
      loss_.told = false;
      delay_.told = false;
      last_good_again_ = now;
      alerts.push_back({AlertKind::kGoodAgain, minute});
    }
  }
  return alerts;
}

namespace {

std::string Format(const char* format, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

std::string Percent(double value) {
  // Whole percents read best; a loss under one percent keeps a decimal so it never reads 0.
  if (value > 0 && value < 1) return Format("%.1f %%", value);
  // Halves round up, so 2.5 shows as 3; the format alone would usually round it to the even 2.
  return Format("%.0f %%", std::floor(value + 0.5));
}

std::string HopText(const AlertHop& hop) {
  std::string text = "hop " + std::to_string(hop.hop);
  if (!hop.address.empty()) text += " (" + hop.address + ")";
  return text;
}

}  // namespace

AlertText AlertTextFor(const Alert& alert, const std::string& host) {
  const LinkMinute& m = alert.minute;
  switch (alert.kind) {
    case AlertKind::kLoss: {
      std::string body =
          "The server lost " + Percent(m.loss_percent) + " of its probes over the last minute";
      body += m.loss_begins ? "; the loss begins at " + HopText(*m.loss_begins) + "." : ".";
      return {"Loss on the route to " + host, body};
    }
    case AlertKind::kDelay: {
      std::string body = "The server's median round trip over the last minute is ";
      body += m.median_ms ? std::to_string(*m.median_ms) + " ms" : "unknown";
      if (m.median_rating) body += " (" + RatingName(*m.median_rating) + ")";
      body += m.delay_begins ? "; the delay begins at " + HopText(*m.delay_begins) + "." : ".";
      return {"Slow route to " + host, body};
    }
    case AlertKind::kGoodAgain: {
      std::string body = "Good for two minutes: loss " + Percent(m.loss_percent);
      if (m.median_ms) body += ", median " + std::to_string(*m.median_ms) + " ms";
      return {"The route to " + host + " is good again", body + "."};
    }
  }
  // Each case above returns, so only a value outside the enum gets here.
  return {};
}

}  // namespace zl
