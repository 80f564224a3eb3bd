/*
 * Answers the stock order-history and fill-history queries for one account. Each query logs,
 * checks the account and the StockTrading permission, normalises the dates, and exchanges the
 * request through exchange_stock_history, which holds the connector lock. The JSON reply is then
 * converted into records. filled_from_reply digs the fill array out of its nested wrapper.
 */
#include "stock/history.h"

#include "common/clock.h"
#include "common/readable.h"
#include "logging/log.h"
#include "logging/targets.h"
#include "records/reply.h"
#include "session/tolva_sdk.h"
#include "stock/date_range.h"

namespace tolva {

namespace {

// The whole fill-history reply: one optional member, any JSON value.
struct StockFilledResponse {
  // Absent when the reply lacks the member, which filled_from_reply reports as
  // EmptyTargetResponseError.
  std::optional<nlohmann::json> xbftxfils;
};
constexpr auto describe_record(RecordTag<StockFilledResponse>) {
  // Maps the reply member "XBFTXFILS" onto the one field; read_record uses this description.
  return record<StockFilledResponse>("FilledResponse", field("XBFTXFILS", &StockFilledResponse::xbftxfils));
}

// Sends a history query and waits for its status-checked reply, holding the
// connector's lock for the whole exchange.
template <class Data>
Result<nlohmann::json> exchange_stock_history(TolvaSdk& session, const WaitOperation<Command<Data>>& op,
                                              const Account& account, Data data) {
  // The command takes a copy of the session's stock common value, so the session's own copy is not
  // changed.
  Command<Data> command{account, session.stock_common, std::move(data)};
  // The guard lives until return, so the lock covers the send and the status-checked wait, but not
  // the reply conversion done by the callers.
  auto connector = session.connector()->lock();
  return call(*connector, op, command);
}

std::string stock_history_log_text(std::string_view text) {
  std::string out;
  // The start date is escaped before logging, while the end goes through readable_form.
  append_escaped(out, text);
  return out;
}

}  // namespace

Result<std::vector<OrderResult>> order_history(TolvaSdk& session, const Account& account, const std::string& start,
                                               const std::optional<std::string>& end) {
  LOG_INFO(log::kClient, "[order_history] account={}, date={}, date1={}", readable_form(account),
           stock_history_log_text(start), readable_form(end));
  TOLVA_CHECK(session.check_account(account, AccountMarket::Stock));
  TOLVA_CHECK(session.check_permission(PermissionKey::StockTrading));
  // start is always present here, so range.start holds a value and the dereference below is valid.
  TOLVA_TRY(DateRange range, normalize_date_range(start, end));
  TOLVA_TRY(nlohmann::json reply,
            exchange_stock_history(session, kStockOrderHistory, account,
                                   OrderHistoryRequest{std::move(*range.start), std::move(range.end), 1, 0}));
  return order_results_from_reply(reply);
}

Result<std::vector<FilledData>> filled_history(TolvaSdk& session, const Account& account,
                                               const std::optional<std::string>& start,
                                               const std::optional<std::string>& end) {
  LOG_INFO(log::kClient, "[filled] account={}, date={}, date1={}", readable_form(account), readable_form(start),
           readable_form(end));
  TOLVA_CHECK(session.check_account(account, AccountMarket::Stock));
  TOLVA_CHECK(session.check_permission(PermissionKey::StockTrading));
  TOLVA_TRY(DateRange range, normalize_date_range(start, end));
  // A missing start becomes today's local date, so the fill request always carries a start.
  std::string from = range.start ? std::move(*range.start) : clock::ymd(clock::local(clock::now()));
  LOG_INFO(log::kStockHistoryTarget, "[dealt history] date={}", from);
  TOLVA_TRY(nlohmann::json reply,
            exchange_stock_history(session, kStockFilledHistory, account,
                                   StockDealtHistoryRequest{std::move(from), std::move(range.end), 0}));
  return filled_from_reply(std::move(reply));
}

Result<std::vector<FilledData>> filled_from_reply(nlohmann::json reply) {
  auto response = read_record<StockFilledResponse>(std::move(reply));
  // A reply that does not match the record shape is reported as a ResponseParse read failure.
  if (!response) return read_failure(ReadFailure::ResponseParse, response.error());
  if (!response->xbftxfils) return SdkError::of(SdkError::Kind::EmptyTargetResponseError);
  // The inner XBFTXFILS node sits under the outer one; its absence gives EmptyTargetResponseError,
  // not a parse error.
  nlohmann::json* fills = find_node(*response->xbftxfils, "/XBFTXFILS");
  if (!fills) return SdkError::of(SdkError::Kind::EmptyTargetResponseError);
  return collect_records<FilledData>(std::move(*fills), ReadFailure::ResponseParse);
}

}  // namespace tolva
