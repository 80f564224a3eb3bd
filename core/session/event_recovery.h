#pragma once
// The records of event recovery: the reply of "XCPRecover" holds, per account
// and kind of notification, the number of events the broker can replay.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "errors/result.h"
#include "models/model.h"
#include "records/record.h"
#include "records/value_readers.h"

namespace tolva {

class TolvaSdk;

// The reply value: one member "RECs" (absent or null: absent), read from an
// object or from an array of exactly one element.
struct RecoverResponse {
  std::optional<nlohmann::json> recs;
};

constexpr auto describe_record(RecordTag<RecoverResponse>) {
  return record<RecoverResponse>("RecoverResponse", field("RECs", &RecoverResponse::recs));
}

// One entry of the array at "/RECs" inside the member.
struct RecoverInner {
  std::string ptid;  // the account
  std::string comp;  // the branch number, a JSON number written as text
  std::int32_t domn = 0;  // 1 stock, 2 futures/options
  std::int32_t mode = 0;  // 10000: not reported
  std::string subj;  // "XBFTXORD" orders, "XBFTXFIL" fills
  std::int64_t count = 0;
  bool operator==(const RecoverInner&) const = default;
};

constexpr auto describe_record(RecordTag<RecoverInner>) {
  return record<RecoverInner>("RecoverInner", field("ptid", &RecoverInner::ptid),
                              field("comp", &RecoverInner::comp, number_text_from_value),
                              field("domn", &RecoverInner::domn), field("mode", &RecoverInner::mode),
                              field("subj", &RecoverInner::subj), field("count", &RecoverInner::count));
}

// One recovered event count, as recoverEventData returns it.
struct RecoverEventData {
  std::string branch_no;     // branchNo
  std::string account;       // account
  std::string account_type;  // accountType: "stock", "futopt" or ""
  std::string recover_type;  // recoverType: "order", "filled" or ""
  std::int64_t recover_count = 0;  // recoverCount
  bool operator==(const RecoverEventData&) const = default;
};

constexpr auto describe_model(ModelTag<RecoverEventData>) {
  return model<RecoverEventData>("RecoverEventData", prop("branchNo", "branch_no", &RecoverEventData::branch_no),
                                 prop("account", "account", &RecoverEventData::account),
                                 prop("accountType", "account_type", &RecoverEventData::account_type),
                                 prop("recoverType", "recover_type", &RecoverEventData::recover_type),
                                 prop("recoverCount", "recover_count", &RecoverEventData::recover_count));
}

inline constexpr std::int32_t kUnreportedRecoverMode = 10000;

// The entries of the "/RECs" array inside the RECs member, in order. A member
// without that node gives EmptyTargetResponseError; a node that is not an
// array, or the first entry that cannot be read, gives ResponseParseError with
// the read message.
Result<std::vector<RecoverInner>> recover_records_from_member(const nlohmann::json& recs);

// The event of one entry, or absent for an entry of mode 10000.
std::optional<RecoverEventData> recover_event_from(RecoverInner&& entry);
// The events of the entries in order, without those of mode 10000.
std::vector<RecoverEventData> recover_events(std::vector<RecoverInner>&& entries);

// The events of a reply value that passed the status check:
// - a value that is not an object or a one-element array (or whose RECs
//   cannot be read) gives an empty list;
// - RECs absent or null, or no "/RECs" inside it: EmptyTargetResponseError;
// - an entry that cannot be read: ResponseParseError.
Result<std::vector<RecoverEventData>> recover_events_from_reply(const nlohmann::json& reply);

// Asks the broker which events of the logged-in user it can replay
// ("XCPRecover" with the session's stock common values, no account) and
// returns them without the entries of mode 10000. Fails with NotLoginError
// (nothing sent) when the session is not logged in; the call's errors
// (ConnectionClosed when the connection is down, Timeout, a status error)
// come back unchanged; then as recover_events_from_reply. Changes nothing in
// the session.
Result<std::vector<RecoverEventData>> recover_event_data(TolvaSdk& sdk);

}  // namespace tolva
