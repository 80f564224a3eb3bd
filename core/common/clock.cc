/*
 * Reads the wall clock through a process-wide replaceable source and turns time points into
 * calendar fields and log text. now() checks an atomic flag first, so the unpinned path never
 * takes the mutex; set_for_testing updates the stored function and the flag together under it.
 * local, utc and utc_plus_8 share split and from_tm, and ymd and log_timestamp format the
 * resulting CivilTime.
 */
#include "common/clock.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

namespace tolva::clock {
namespace {

std::mutex g_mu;
std::shared_ptr<std::function<SysTime()>> g_source;  // guarded by g_mu
std::atomic<bool> g_overridden{false};

CivilTime from_tm(const std::tm& tm, long nanos, long offset) {
  CivilTime c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.weekday = tm.tm_wday;
  c.nanos = nanos;
  c.utc_offset_seconds = offset;
  return c;
}

// Floors toward earlier time so nanos stays in [0, 1e9). For example, 1.5 s before the epoch gives
// ns -1,500,000,000, which first becomes secs -1 and nanos -500,000,000, then secs -2 and nanos
// 500,000,000, so gmtime_r lands on the right second.
void split(SysTime t, time_t& secs, long& nanos) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  secs = static_cast<time_t>(ns / 1'000'000'000);
  nanos = static_cast<long>(ns % 1'000'000'000);
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --secs;
  }
}

}  // namespace

SysTime now() {
  if (g_overridden.load(std::memory_order_acquire)) {
    std::shared_ptr<std::function<SysTime()>> src;
    {
      std::lock_guard lk(g_mu);
      // The function is copied out and called after the lock is released, so a concurrent
      // set_for_testing cannot destroy it mid-call. If it was cleared in between, src is empty and
      // the system clock is used.
      src = g_source;
    }
    if (src) return (*src)();
  }
  return std::chrono::system_clock::now();
}

void set_for_testing(std::function<SysTime()> source) {
  std::lock_guard lk(g_mu);
  if (source) {
    g_source = std::make_shared<std::function<SysTime()>>(std::move(source));
    g_overridden.store(true, std::memory_order_release);
  } else {
    g_source.reset();
    g_overridden.store(false, std::memory_order_release);
  }
}

CivilTime local(SysTime t) {
  time_t secs;
  long nanos;
  split(t, secs, nanos);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return from_tm(tm, nanos, tm.tm_gmtoff);
}

CivilTime utc(SysTime t) {
  time_t secs;
  long nanos;
  split(t, secs, nanos);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return from_tm(tm, nanos, 0);
}

CivilTime utc_plus_8(SysTime t) {
  time_t secs;
  long nanos;
  split(t, secs, nanos);
  // Shifting the seconds before gmtime_r makes the UTC fields read as the UTC+8 wall time.
  secs += 8 * 3600;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return from_tm(tm, nanos, 8 * 3600);
}

std::string ymd(const CivilTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
  return buf;
}

std::string log_timestamp(const CivilTime& t) {
  char buf[96];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                        t.second);
  if (t.nanos != 0) {
    // The precision follows the trailing zeros: 500,000,000 ns prints .500, 1,500,000 prints
    // .001500 and 123 prints .000000123.
    if (t.nanos % 1'000'000 == 0) {
      n += std::snprintf(buf + n, sizeof buf - n, ".%03ld", t.nanos / 1'000'000);
    } else if (t.nanos % 1'000 == 0) {
      n += std::snprintf(buf + n, sizeof buf - n, ".%06ld", t.nanos / 1'000);
    } else {
      n += std::snprintf(buf + n, sizeof buf - n, ".%09ld", t.nanos);
    }
  }
  long off = t.utc_offset_seconds;
  const char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  n += std::snprintf(buf + n, sizeof buf - n, " %c%02ld:%02ld", sign, off / 3600, (off / 60) % 60);
  // Seconds appear only for offsets that are not whole minutes; -19800 prints -05:30.
  if (off % 60 != 0) std::snprintf(buf + n, sizeof buf - n, ":%02ld", off % 60);
  return buf;
}

std::string duration_text(std::chrono::nanoseconds d) {
  const long long total = d.count() < 0 ? 0 : static_cast<long long>(d.count());
  long long whole = total;
  long long fraction = 0;
  int digits = 0;  // decimals of the fraction
  const char* unit = "ns";
  // Picks the largest unit the value reaches; negative durations were clamped to 0 and print 0ns.
  if (total >= 1'000'000'000) {
    whole = total / 1'000'000'000, fraction = total % 1'000'000'000, digits = 9, unit = "s";
  } else if (total >= 1'000'000) {
    whole = total / 1'000'000, fraction = total % 1'000'000, digits = 6, unit = "ms";
  } else if (total >= 1'000) {
    whole = total / 1'000, fraction = total % 1'000, digits = 3, unit = "\u00b5s";
  }
  std::string out = std::to_string(whole);
  if (fraction != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*lld", digits, fraction);
    // For example, 1,500,000 ns gives whole 1 and fraction 500000 padded to six digits, trimmed to
    // 5, so 1.5ms; 2,000,001,000 gives 2.000001s.
    std::string_view decimals(buf);
    while (!decimals.empty() && decimals.back() == '0') decimals.remove_suffix(1);
    out.append(".").append(decimals);
  }
  return out.append(unit);
}

}  // namespace tolva::clock
