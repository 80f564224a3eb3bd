#pragma once
// The wall clock, in one place so tests can pin it, and the calendars the SDK
// reads it in: local time, UTC and the exchange's fixed UTC+8.
#include <chrono>
#include <functional>
#include <string>

namespace tolva::clock {

using SysTime = std::chrono::system_clock::time_point;

SysTime now();

// Replaces the wall clock (tests only); an empty function restores it.
void set_for_testing(std::function<SysTime()> source);

struct CivilTime {
  int year = 1970, month = 1, day = 1;  // month and day from 1
  int hour = 0, minute = 0, second = 0;
  long nanos = 0;                  // sub-second part
  long utc_offset_seconds = 0;     // east of UTC
  int weekday = 4;                 // 0 = Sunday
};

CivilTime local(SysTime t);
CivilTime utc(SysTime t);
CivilTime utc_plus_8(SysTime t);

// "YYYYMMDD".
std::string ymd(const CivilTime& t);
// "YYYY-MM-DD HH:MM:SS[.fff|.ffffff|.fffffffff] +HH:MM[:SS]".
std::string log_timestamp(const CivilTime& t);

// An elapsed time for log lines: the largest unit of s, ms, µs and ns in which
// it is at least 1, with every significant decimal ("1.5ms", "2.000001s",
// "250µs", "0ns").
std::string duration_text(std::chrono::nanoseconds d);

}  // namespace tolva::clock
