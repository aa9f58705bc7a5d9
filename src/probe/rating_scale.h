// The response rating: milliseconds to a rating 0 (excellent) .. 6 (extremely poor), and 7 for
// no answer. A row's image index is its rating.
#pragma once

#include <cstdint>
#include <string>

namespace zl {

inline constexpr int kRatingNoAnswer = 7;
// "average": the worst rating of a link that needs no diagnostics.
inline constexpr int kLastAcceptableRating = 2;

int RateResponse(uint32_t ms);

// How polling weighs loss into a row's figure before rating it (RowStatistics::PollScore): each
// 1 % of the probes lost adds 10 ms to the round trip `ms`. With every probe lost (or none sent)
// there is no answer to rate: kRatingNoAnswer.
int RateWithLoss(uint32_t ms, uint64_t sent, uint64_t lost);

// A row's rating (ListedRow::rating) as a rating: a row without one (kNoImage, or out of range)
// counts as one that gave no answer.
inline int RatingOfRow(int rating) {
  return rating >= 0 && rating <= kRatingNoAnswer ? rating : kRatingNoAnswer;
}

// The rating's name ("below average") and remark (the text after "~"). Rating 7 is a host that
// gave no answer to rate: "unresponsive".
std::string RatingName(int rating);
std::string RatingRemark(int rating);

}  // namespace zl
