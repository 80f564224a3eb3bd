#pragma once
// The status block of every backend reply and the check that turns a failure
// the backend reports into the call's error.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "records/record.h"

namespace tolva {

struct TAStatus {
  std::string date;
  std::string time;
  std::int64_t code = 0;  // 0 for success
  std::int64_t count = 0;
  std::optional<std::string> cause;  // the backend's explanation of a failure
  std::optional<std::string> erro;   // the backend's error code, "0" for none
};

constexpr auto describe_record(RecordTag<TAStatus>) {
  return record<TAStatus>("TAStatus", field("date", &TAStatus::date), field("time", &TAStatus::time),
                          field("code", &TAStatus::code), field("count", &TAStatus::count),
                          field("cause", &TAStatus::cause), field("erro", &TAStatus::erro));
}

// True when the status reports a failure: a code other than 0, or an error
// code other than exactly "0" (an absent one counts as "0").
bool ta_status_failed(const TAStatus& status);

// Passes the reply on unchanged, or fails the call:
// - a batch reply (member "TASystem" an object whose `oprn` is the string
//   "BatXBFTXOrd", and a member "XBFTXORDS") passes without a status test;
// - a reply without "TAStatus" passes;
// - a status that reports a failure gives ResponseError with its `cause`
//   (the empty text when absent);
// - a status that cannot be read as TAStatus gives ResponseParseError with
//   the read message: an unreadable status is never taken as success.
Result<nlohmann::json> check_ta_status(nlohmann::json reply);

}  // namespace tolva
