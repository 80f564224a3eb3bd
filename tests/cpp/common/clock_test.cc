/*
 * Checks the clock helpers. Log timestamps show a fractional second only when nanos is nonzero, at
 * 3, 6 or 9 digits, and the UTC offset gains a seconds field when it is not a whole minute.
 * Calendar dates are checked for UTC, UTC+8 and the local zone, along with a hook that pins now()
 * and duration text in the largest fitting unit.
 */
#include <gtest/gtest.h>

#include "common/clock.h"

namespace tolva {
namespace clock_test {

TEST(LogTimestamp, FractionOnlyWhenNeeded) {
  clock::CivilTime t;
  t.year = 2024, t.month = 5, t.day = 6, t.hour = 14, t.minute = 3, t.second = 2;
  // 28800 seconds prints as +08:00. A whole-minute offset has no seconds field.
  t.utc_offset_seconds = 8 * 3600;
  const struct {
    long nanos;
    const char* text;
  } cases[] = {
      {0, "2024-05-06 14:03:02 +08:00"},
      {500'000'000, "2024-05-06 14:03:02.500 +08:00"},
      {123'456'000, "2024-05-06 14:03:02.123456 +08:00"},
      {123'456'700, "2024-05-06 14:03:02.123456700 +08:00"},
  };
  for (const auto& c : cases) {
    t.nanos = c.nanos;
    EXPECT_EQ(clock::log_timestamp(t), c.text);
  }
  t.nanos = 0;
  // -(18000 + 1800 + 15) = -19815 seconds. It is not a whole minute, so it prints as -05:30:15.
  t.utc_offset_seconds = -(5 * 3600 + 30 * 60 + 15);
  EXPECT_EQ(clock::log_timestamp(t), "2024-05-06 14:03:02 -05:30:15");
}

TEST(Calendars, LocalUtcAndUtcPlus8) {
  // 2024-05-06 20:30:00 UTC; the tests run with TZ=Asia/Taipei.
  const auto t = std::chrono::system_clock::from_time_t(1715027400);
  // The same instant falls on May 6 in UTC but on May 7 at UTC+8 (04:30), so the three calendars
  // can disagree.
  EXPECT_EQ(clock::ymd(clock::utc(t)), "20240506");
  EXPECT_EQ(clock::ymd(clock::utc_plus_8(t)), "20240507");
  EXPECT_EQ(clock::ymd(clock::local(t)), "20240507");
  // The local result depends on the process's TZ setting, as the comment above notes.
  EXPECT_EQ(clock::local(t).utc_offset_seconds, 8 * 3600);
}

TEST(Clock, CanBePinnedForTests) {
  const auto fixed = std::chrono::system_clock::from_time_t(1715027400);
  clock::set_for_testing([fixed] { return fixed; });
  EXPECT_EQ(clock::now(), fixed);
  // An empty function restores the real clock. The NE check relies on real time differing from the
  // fixed instant.
  clock::set_for_testing({});
  EXPECT_NE(clock::now(), fixed);
}

TEST(DurationText, LargestUnitWithSignificantDecimals) {
  using namespace std::chrono_literals;
  const struct {
    std::chrono::nanoseconds d;
    const char* text;
  } cases[] = {
      {0ns, "0ns"},           {999ns, "999ns"},       {1000ns, "1\u00b5s"},
      {1500ns, "1.5\u00b5s"}, {250us, "250\u00b5s"},  {1ms, "1ms"},
      {1'234'567ns, "1.234567ms"}, {2s + 1us, "2.000001s"}, {90s, "90s"},
  };
  // Below 1000 ns the unit stays ns. Decimals appear only as far as needed (1500 ns gives 1.5µs, 2
  // s + 1 µs gives 2.000001s), and 90 s stays in seconds.
  for (const auto& c : cases) EXPECT_EQ(clock::duration_text(c.d), c.text);
}

}  // namespace clock_test
}  // namespace tolva
