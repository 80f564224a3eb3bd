/*
 * Reads the optional start and end dates of a history query, checks them and rewrites each one as
 * eight digits. A date is read with a slash separator when the text contains any "/", and as bare
 * digits otherwise. It must name a real calendar date. The end may then be at most kMaxQueryDays
 * after the start.
 */
#include "stock/date_range.h"

#include <chrono>
#include <cstdio>

namespace tolva {
namespace {

// Reads `min_digits` to `max_digits` ASCII digits at `pos`, as many as there are.
bool read_range_date_digits(std::string_view text, std::size_t& pos, std::size_t min_digits, std::size_t max_digits,
                      int& out) {
  std::size_t n = 0;
  int v = 0;
  // Stops at max_digits or at the first non-digit; out is written even when too few digits were
  // read.
  while (n < max_digits && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    v = v * 10 + (text[pos] - '0');
    ++pos;
    ++n;
  }
  out = v;
  return n >= min_digits;
}

std::optional<std::chrono::year_month_day> parse_range_date(std::string_view text) {
  // One slash anywhere selects the slashed form, so "2024/1/5" needs both slashes, while
  // "20240105" is read as digits only.
  const bool slashed = text.find('/') != std::string_view::npos;
  std::size_t pos = 0;
  int y = 0, m = 0, d = 0;
  const auto separator = [&] {
    if (!slashed) return true;
    if (pos >= text.size() || text[pos] != '/') return false;
    ++pos;
    return true;
  };
  // In the bare form the month reads greedily: "20240105" gives 2024, 01, 05, and "2024115" gives
  // 2024, 11, 5. The pos check rejects trailing text such as "2024/1/5x".
  if (!read_range_date_digits(text, pos, 4, 4, y) || !separator() || !read_range_date_digits(text, pos, 1, 2, m) ||
      !separator() || !read_range_date_digits(text, pos, 1, 2, d) || pos != text.size())
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                         std::chrono::day(static_cast<unsigned>(d))};
  // Rejects impossible dates such as month 13 or February 30, which the digit reader lets through.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string range_date_text(const std::chrono::year_month_day& date) {
  char buf[16];
  // Zero-padded, so 2024/1/5 becomes "20240105".
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return buf;
}

SdkError date_range_failure(OrderParamError::Kind k) { return SdkError::order_check(OrderParamError::of(k)); }

}  // namespace

Result<DateRange> normalize_date_range(const std::optional<std::string>& start, const std::optional<std::string>& end) {
  std::optional<std::chrono::year_month_day> from, to;
  // The assignment inside the condition stores the parsed date and tests it in one step; an absent
  // input is never parsed.
  if (start && !(from = parse_range_date(*start))) return date_range_failure(OrderParamError::Kind::DateFormatError);
  if (end && !(to = parse_range_date(*end))) return date_range_failure(OrderParamError::Kind::DateFormatError);
  if (from && to) {
    // The difference in whole days: a 30-day gap passes, 31 fails, and a negative span (end before
    // start) passes.
    const auto span = std::chrono::sys_days(*to) - std::chrono::sys_days(*from);
    if (span.count() > kMaxQueryDays) return date_range_failure(OrderParamError::Kind::DateRangeError);
  }
  DateRange out;
  if (from) out.start = range_date_text(*from);
  if (to) out.end = range_date_text(*to);
  return out;
}

}  // namespace tolva
