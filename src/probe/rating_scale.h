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
