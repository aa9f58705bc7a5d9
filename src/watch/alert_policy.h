// When the route watch tells the user that the link went bad, and that it is good again: the
// server's loss over the last minute reaching a threshold, or its median rated at or below a
// rating; and, after such an alert, two minutes in which neither held. At most one alert of each
// kind in five minutes. A pure state: it is handed the last minute's figures and the time, and
// says what to tell, so its tests run on a clock of their own.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zl {

// The hop where a fault begins, as the watch found it.
struct AlertHop {
  int hop = 0;          // 1 is the first router
  std::string address;  // who answered there, as text; may be empty
  bool operator==(const AlertHop&) const = default;
};

// The server's figures over the last minute, and where loss and delay begin on the route.
struct LinkMinute {
  int sent = 0;                      // probes to the server in the last minute
  double loss_percent = 0;           // of those
  std::optional<int> median_ms;      // none when nothing answered
  std::optional<int> median_rating;  // probe/rating_scale.h's rating of the median
  bool full_minute = false;          // the watch has run for a minute at least
  std::optional<AlertHop> loss_begins;
  std::optional<AlertHop> delay_begins;
};

struct AlertThresholds {
  int loss_percent = 2;  // the loss reaching this is bad
  int rating = 3;        // a median rated this or worse ("below average") is bad
};

enum class AlertKind { kLoss, kDelay, kGoodAgain };

struct Alert {
  AlertKind kind;
  LinkMinute minute;  // the figures that gave it
};

// What goes into a desktop notification: plain text (the notifier escapes it for its daemon).
struct AlertText {
  std::string summary;
  std::string body;
};

class AlertPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kQuietTime{5};  // between two alerts of one kind
  static constexpr std::chrono::minutes kGoodTime{2};   // of good figures before "good again"
  // Before a full minute, the figures are judged once this many probes have gone out.
  static constexpr int kProbesToJudgeEarly = 30;

  explicit AlertPolicy(AlertThresholds thresholds = {}) : thresholds_(thresholds) {}

  void SetThresholds(AlertThresholds thresholds) { thresholds_ = thresholds; }
  const AlertThresholds& thresholds() const { return thresholds_; }

  // The alerts the figures at `now` call for, in the order loss, delay, good again. Times must
  // not go back; a time that does is taken as the last one seen.
  std::vector<Alert> Update(const LinkMinute& minute, Clock::time_point now);

  // A watch starts afresh: nothing told, nothing held back.
  void Reset();

  bool LossBad(const LinkMinute& minute) const;
  bool DelayBad(const LinkMinute& minute) const;

 private:
  struct Condition {
    bool told = false;  // told bad, not yet told good again
    std::optional<Clock::time_point> last_alert;
  };
  static bool Quiet(const std::optional<Clock::time_point>& last, Clock::time_point now);

  AlertThresholds thresholds_;
  Condition loss_;
  Condition delay_;
  std::optional<Clock::time_point> last_good_again_;
  std::optional<Clock::time_point> good_since_;
  std::optional<Clock::time_point> last_now_;
};

// The notification's texts for an alert about `host` (the drop-down's host, as the user typed it).
AlertText AlertTextFor(const Alert& alert, const std::string& host);

}  // namespace zl
