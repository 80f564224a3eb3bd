/*
 * Declares the Calendar record and its optional nested CalendarUnit, each with a describe_record
 * table that pairs every JSON key with the member it fills. calendar_from_value reads one Calendar
 * from parsed JSON.
 */
#pragma once
// The trading-calendar notification record ("NGCCALND").
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "records/record.h"

namespace tolva {

struct CalendarUnit {
  std::int32_t tmno = 0;
  std::int32_t stts = 0;
  std::int32_t sust = 0;
  std::string next;
  std::string prev;
  std::string start;
  std::string finish;
};

constexpr auto describe_record(RecordTag<CalendarUnit>) {
  using U = CalendarUnit;
  // Each JSON key here is spelled the same as the member it fills.
  return record<U>("CalendarUnit", field("tmno", &U::tmno), field("stts", &U::stts), field("sust", &U::sust),
                   field("next", &U::next), field("prev", &U::prev), field("start", &U::start),
                   field("finish", &U::finish));
}

struct Calendar {
  std::int32_t domn = 0;
  std::int32_t sbdm = 0;
  std::int32_t lino = 0;
  std::string mark;
  std::int32_t sess = 0;
  std::optional<CalendarUnit> c15;  // null or missing: absent
};

constexpr auto describe_record(RecordTag<Calendar>) {
  using C = Calendar;
  // Keys again match the member names; the nested unit is read through its own table above.
  return record<C>("Calendar", field("domn", &C::domn), field("sbdm", &C::sbdm), field("lino", &C::lino),
                   field("mark", &C::mark), field("sess", &C::sess), field("c15", &C::c15));
}

Result<Calendar> calendar_from_value(nlohmann::json&& v);

}  // namespace tolva
