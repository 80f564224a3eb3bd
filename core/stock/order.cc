/*
 * Places and cancels stock orders. Each action logs, checks the account and the StockTrading
 * permission, and builds a command from a copy of the session's stock common value. A blocking or
 * non-blocking action sets async_flag on that copy. send_stock_order_action sends the command
 * under the connector lock and returns a PendingOrder that later turns the reply into an
 * OrderResult through order_result_from_reply.
 */
#include "stock/order.h"

#include "logging/log.h"
#include "logging/targets.h"
#include "session/tolva_sdk.h"
#include "stock/order_checks.h"
#include "stock/user_def.h"

namespace tolva {

StockCommon stock_order_common(const TolvaSdk& session, bool unblock) {
  StockCommon common = session.stock_common;
  // Non-blocking actions set async_flag to 2 on the copy; blocking ones keep the session's value.
  if (unblock) common.async_flag = 2;
  return common;
}

namespace {

// Sends a prepared order action under the connector's lock, released on return.
template <class Data>
Result<PendingOrder> send_stock_order_action(TolvaSdk& session, const PendingOperation<Command<Data>>& op,
                                             Command<Data> command) {
  // The immediately invoked lambda scopes the connector guard, so the lock is released before the
  // PendingOrder is built.
  Result<PendingReply> sent = [&] {
    auto connector = session.connector()->lock();
    return call(*connector, op, command);
  }();
  if (!sent) return std::move(sent).error();
  return PendingOrder(std::move(*sent), &order_result_from_reply);
}

}  // namespace

Result<PendingOrder> place_order(TolvaSdk& session, Account account, Order order, bool unblock) {
  LOG_INFO(log::kClient, "[place_order] account={},order={}, is_async={}", readable_form(account),
           readable_form(order), unblock);
  TOLVA_CHECK(session.check_account(account, AccountMarket::Stock));
  TOLVA_CHECK(session.check_permission(PermissionKey::StockTrading));
  // The user definition is prepared before check_stock_order, so the check sees the prepared
  // order.
  prepare_stock_user_def(session, order, "place_order");
  TOLVA_CHECK(check_stock_order(order));
  return send_stock_order_action(
      session, kStockPlaceOrder,
      Command<Order>{std::move(account), stock_order_common(session, unblock), std::move(order)});
}

Result<PendingOrder> cancel_order(TolvaSdk& session, Account account, const OrderResult& order, bool unblock) {
  LOG_INFO(log::kClient, "[cancel_order] order={}, is_async={}", readable_form(order), unblock);
  TOLVA_CHECK(session.check_account(account, AccountMarket::Stock));
  TOLVA_CHECK(session.check_permission(PermissionKey::StockTrading));
  // A cancel request cannot be built without the stock number, so nothing is sent.
  if (!order.stock_no) return SdkError::of(SdkError::Kind::CanNotModifyError);
  // A missing order number is sent as an empty text; seq_no, date and market_type come from the
  // order as given.
  CancelOrderRequest cancel{Oxtp::CancelOrder, order.seq_no, order.order_no.value_or(std::string()), order.date, "1",
                            *order.stock_no,  order.market_type};
  return send_stock_order_action(
      session, kStockCancelOrder,
      Command<CancelOrderRequest>{std::move(account), stock_order_common(session, unblock), std::move(cancel)});
}

}  // namespace tolva
