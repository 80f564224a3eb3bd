/*
 * Fetches the counts of events the broker can replay. recover_event_data sends the request while
 * holding the connector's lock. recover_events_from_reply reads the RECs member,
 * recover_records_from_member collects its entries, and recover_events turns each entry into a
 * RecoverEventData, skipping mode 10000.
 */
#include "session/event_recovery.h"

#include <optional>

#include "connector/operation.h"
#include "logging/log.h"
#include "logging/targets.h"
#include "records/reply.h"
#include "requests/command.h"
#include "requests/service_records.h"
#include "session/tolva_sdk.h"

namespace tolva {

namespace {
inline constexpr WaitOperation<Command<RecoverEvent>> kRecoverEvent{"XCPRecover", std::nullopt, false};
}  // namespace

Result<std::vector<RecoverInner>> recover_records_from_member(const nlohmann::json& recs) {
  return collect_node<RecoverInner>(recs, "/RECs", ReadFailure::ResponseParse);
}

// Unknown codes give empty text rather than an error. For example, domn 3 gives an account_type of
// "", and a subj of "XBFTXQ" gives a recover_type of "".
std::optional<RecoverEventData> recover_event_from(RecoverInner&& entry) {
  if (entry.mode == kUnreportedRecoverMode) return std::nullopt;
  RecoverEventData out;
  // The strings are moved out, which leaves the entry moved-from; that is why callers hand it over
  // as an rvalue.
  out.branch_no = std::move(entry.comp);
  out.account = std::move(entry.ptid);
  out.account_type = entry.domn == 1 ? "stock" : entry.domn == 2 ? "futopt" : "";
  out.recover_type = entry.subj == "XBFTXORD" ? "order" : entry.subj == "XBFTXFIL" ? "filled" : "";
  out.recover_count = entry.count;
  return out;
}

std::vector<RecoverEventData> recover_events(std::vector<RecoverInner>&& entries) {
  std::vector<RecoverEventData> out;
  out.reserve(entries.size());
  for (auto& entry : entries)
    if (auto event = recover_event_from(std::move(entry))) out.push_back(std::move(*event));
  // Every entry has been moved from by this point, so the list is emptied rather than left holding
  // hollow records.
  entries.clear();
  return out;
}

Result<std::vector<RecoverEventData>> recover_events_from_reply(const nlohmann::json& reply) {
  auto response = read_record<RecoverResponse>(reply);
  // A reply of an unexpected shape yields no events instead of failing. A readable reply that
  // lacks RECs is still an error.
  if (!response) return std::vector<RecoverEventData>{};
  if (!response->recs) return SdkError::of(SdkError::Kind::EmptyTargetResponseError);
  TOLVA_TRY(auto entries, recover_records_from_member(*response->recs));
  return recover_events(std::move(entries));
}

Result<std::vector<RecoverEventData>> recover_event_data(TolvaSdk& sdk) {
  if (!sdk.logged_in()) return SdkError::of(SdkError::Kind::NotLoginError);
  LOG_DEBUG(log::kEventTarget, "[recover_event_data]");
  // The lambda limits the connector's lock to the call itself, so reading the reply happens after
  // the lock is released.
  auto reply = [&] {
    auto connector = sdk.connector()->lock();
    const Command<RecoverEvent> body{std::nullopt, sdk.stock_common, RecoverEvent{}, 1};
    return call(*connector, kRecoverEvent, body);
  }();
  if (!reply) return std::move(reply).error();
  return recover_events_from_reply(*reply);
}

}  // namespace tolva
