#pragma once
// The date range of the history queries: each date given as "%Y/%m/%d" (a
// text holding a "/") or "%Y%m%d" (any other text), sent as "%Y%m%d", at most
// 30 days apart. The year has four digits, the month and the day one or two;
// the whole text must be read and name a real calendar date.
#include <optional>
#include <string>

#include "errors/result.h"

namespace tolva {

struct DateRange {
  std::optional<std::string> start;  // "YYYYMMDD"
  std::optional<std::string> end;    // "YYYYMMDD"
  bool operator==(const DateRange&) const = default;
};

// The longest span of a query, in days.
inline constexpr int kMaxQueryDays = 30;

// Each present date read and rewritten (the start first); absent dates stay
// absent and no default is supplied. A date that does not read gives
// DateFormatError ("日期格式錯誤"); both present with the end 31 or more days
// after the start gives DateRangeError. An end before the start passes.
// Errors come as SdkError OrderCheckError.
Result<DateRange> normalize_date_range(const std::optional<std::string>& start, const std::optional<std::string>& end);

}  // namespace tolva
