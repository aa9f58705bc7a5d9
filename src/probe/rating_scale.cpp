/*
 * Rates round trips through one table of bands, loss first turned into extra milliseconds, and
 * splits a rating's text at the first tilde.
 */
#include "probe/rating_scale.h"

#include <algorithm>
#include <cstdint>

#include "core/string_table.h"

namespace zl {

int RateResponse(uint32_t ms) {
  struct Band {
    uint32_t bound;
    int rating;
  };
  static constexpr Band kBands[] = {{1, 7},   {200, 0}, {251, 1}, {351, 2},
                                    {451, 3}, {551, 4}, {651, 5}, {65535, 6}};
  // The first bound above ms wins, so bounds must rise: 199 rates 0, 200 rates 1. Both 0 and 65535
  // rate 7.
  for (const Band& b : kBands)
    if (ms < b.bound) return b.rating;
  return kRatingNoAnswer;
}

int RateWithLoss(uint32_t ms, uint64_t sent, uint64_t lost) {
  if (sent == 0 || lost >= sent) return kRatingNoAnswer;
  // The loss fraction in single precision, as PollScore holds it: 99 of 100 weighs 9 ms.
  const float fraction =
      static_cast<float>(1.0 - static_cast<double>(sent - lost) / static_cast<double>(sent));
  // With 4 sent, 1 lost and 40 ms this is 250 + 40 = 290, rating 2; 64 bits keep the sum from
  // wrapping.
  const uint64_t score = static_cast<uint64_t>(static_cast<double>(fraction) * 1000.0) + ms;
  return RateResponse(static_cast<uint32_t>(std::min<uint64_t>(score, UINT32_MAX)));
}

namespace {
std::string RatingText(int rating) {
  if (rating < 0 || rating > kRatingNoAnswer) return "";
  return LoadString(kStrFirstRating + rating);
}
}  // namespace

std::string RatingName(int rating) {
  std::string t = RatingText(rating);
  return t.substr(0, t.find('~'));
}

std::string RatingRemark(int rating) {
  std::string t = RatingText(rating);
  size_t tilde = t.find('~');
  return tilde == std::string::npos ? "" : t.substr(tilde + 1);
}

}  // namespace zl
